#include "platform/profile_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines, bool* crlf) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    *crlf = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            *crlf = true;
        }
        lines->push_back(line);
    }
    return true;
}

// "[name]" with optional blanks around; returns the name or nothing.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

// "key=value"; comment lines (";") are no keys.
bool KeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

}  // namespace

bool ProfileRead(const std::string& hostPath, std::string_view section, std::string_view key,
                 std::string* value) {
    std::vector<std::string> lines;
    bool crlf;
    if (!ReadLines(hostPath, &lines, &crlf)) return false;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string_view name, k, v;
        if (SectionName(line, &name)) {
            inSection = SameText(name, section);
            continue;
        }
        if (inSection && KeyLine(line, &k, &v) && SameText(k, key)) {
            // A value wholly in double quotes is given without them, as the
            // platform's reader did.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            value->assign(v);
            return true;
        }
    }
    return false;
}

bool ProfileWrite(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value) {
    std::vector<std::string> lines;
    bool crlf = false;
    ReadLines(hostPath, &lines, &crlf);  // a missing file is written anew

    std::string entry = std::string(key) + "=" + std::string(value);
    int sectionAt = -1, lastInSection = -1;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string_view name, k, v;
        if (SectionName(lines[i], &name)) {
            if (sectionAt >= 0) break;  // past our section
            if (SameText(name, section)) sectionAt = lastInSection = static_cast<int>(i);
            continue;
        }
        if (sectionAt < 0) continue;
        if (KeyLine(lines[i], &k, &v)) {
            if (SameText(k, key)) {
                lines[i] = entry;
                done = true;
            } else {
                lastInSection = static_cast<int>(i);
            }
        } else if (!Trim(lines[i]).empty()) {
            lastInSection = static_cast<int>(i);
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + lastInSection + 1, entry);
        }
    }

    // Write beside the file and move it into place, so that a failed write
    // never leaves half a settings file.
    std::string tmp = hostPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const char* eol = crlf ? "\r\n" : "\n";
        for (const std::string& line : lines) out << line << eol;
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), hostPath.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
