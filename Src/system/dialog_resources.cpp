/*
 * Parses a line-based text of dialog templates (a "dialog" line, control lines, then "end") into
 * DialogTemplate lists and looks them up by dialog number in two sets. The companion set is loaded
 * on request from a file or from text. The program set is parsed lazily from the program's own
 * resource text and parsed again when the selected build changes; for builds whose dialogs live in
 * their own resources, it also takes in the companion text. Parsing is all or nothing: any error
 * empties the output and names the line.
 */
#include "system/dialog_resources.h"

#include <cctype>
#include <cstdio>

#include "core/build_profile.h"
#include "platform/file_io.h"

namespace {

// programParsed together with programBuild decides whether the cached program set still matches
// the selected build.
struct ResourceState {
    std::vector<DialogTemplate> companion;
    bool companionLoaded = false;
    std::vector<DialogTemplate> program;
    bool programParsed = false;
    BuildId programBuild = BuildId::k99r;  // the build the program set was made for
};

ResourceState g_res;

// Reads the words of one line: bare words and numbers, and quoted texts.
class LineReader {
public:
    // The reader keeps only a view, so the line's text must outlive it; pos_ only moves forward.
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() {
        SkipBlanks();
        // A '#' where a new token would begin ends the line as a comment; inside a word, such as
        // "ab#c", it is kept.
        return pos_ >= line_.size() || line_[pos_] == '#';
    }

    bool Word(std::string* word) {
        SkipBlanks();
        word->clear();
        // A word stops at a blank or a double quote, so 5"Cap" reads as the word 5 followed by a
        // quoted text.
        while (pos_ < line_.size() && !std::isspace(static_cast<unsigned char>(line_[pos_])) &&
               line_[pos_] != '"')
            *word += line_[pos_++];
        return !word->empty();
    }

    // A decimal number, -65535..65535.
    bool Number(int* value) {
        std::string word;
        if (!Word(&word)) return false;
        size_t i = 0;
        bool negative = word[0] == '-';
        if (negative) i = 1;
        // At most five digits may follow an optional minus: "-" alone and "123456" fail, while
        // "99999" passes this test and is then refused by the 65535 bound below; "+5" fails on the
        // '+'.
        if (i == word.size() || word.size() - i > 5) return false;
        int v = 0;
        for (; i < word.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
            v = v * 10 + (word[i] - '0');
        }
        if (v > 65535) return false;
        *value = negative ? -v : v;
        return true;
    }

    bool Quoted(std::string* text, std::string* error) {
        SkipBlanks();
        text->clear();
        if (pos_ >= line_.size() || line_[pos_] != '"') {
            *error = "a text in double quotes expected";
            return false;
        }
        ++pos_;
        // The only escapes are \n, \t, \" and \\; any other escape fails the line.
        while (pos_ < line_.size() && line_[pos_] != '"') {
            char c = line_[pos_++];
            if (c == '\\') {
                // A backslash at the very end of the line leaves the loop and is then reported as
                // an unclosed text.
                if (pos_ >= line_.size()) break;
                char e = line_[pos_++];
                if (e == 'n')
                    c = '\n';
                else if (e == 't')
                    c = '\t';
                else if (e == '"' || e == '\\')
                    c = e;
                else {
                    *error = "unknown escape";
                    return false;
                }
            }
            // The limit is checked before each character is appended, so a text holds at most
            // kMaxDialogText characters, counted after escapes.
            if (text->size() >= kMaxDialogText) {
                *error = "text too long";
                return false;
            }
            *text += c;
        }
        if (pos_ >= line_.size()) {
            *error = "text not closed";
            return false;
        }
        ++pos_;
        return true;
    }

private:
    void SkipBlanks() {
        while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    }

    std::string_view line_;
    size_t pos_ = 0;
};

bool IsControlKind(const std::string& kind) {
    for (const char* k : {"text", "button", "check", "radio", "edit", "list", "group"})
        if (kind == k) return true;
    return false;
}

bool ParseLine(LineReader& in, std::vector<DialogTemplate>* out, DialogTemplate** open, std::string* error) {
    // Blank and comment-only lines are accepted and change nothing.
    if (in.AtEnd()) return true;
    std::string word;
    in.Word(&word);
    if (word == "dialog") {
        // Dialogs do not nest; an open one must be closed by "end" first.
        if (*open) {
            *error = "dialog inside a dialog";
            return false;
        }
        DialogTemplate t;
        // Together with the bound in Number, this limits dialog numbers to 1..65535.
        if (!in.Number(&t.id) || t.id <= 0) {
            *error = "dialog number expected";
            return false;
        }
        // Numbers are compared only within the same text, so the program and companion sets may
        // share a number.
        for (const DialogTemplate& other : *out) {
            if (other.id == t.id) {
                *error = "dialog " + std::to_string(t.id) + " given twice";
                return false;
            }
        }
        if (out->size() >= kMaxDialogTemplates) {
            *error = "too many dialogs";
            return false;
        }
        if (!in.Quoted(&t.caption, error)) return false;
        if (!in.AtEnd()) {
            if (!in.Word(&word) || word != "modeless") {
                *error = "only \"modeless\" may follow the caption";
                return false;
            }
        }
        // When nothing follows the caption, word still holds "dialog", so modeless is false; only
        // a trailing "modeless" sets it.
        t.modeless = word == "modeless";
        // The open pointer stays valid because no dialog is appended to out while one is open: a
        // second "dialog" line is refused above.
        out->push_back(std::move(t));
        *open = &out->back();
    } else if (word == "end") {
        if (!*open) {
            *error = "end without dialog";
            return false;
        }
        *open = nullptr;
    } else if (word == "icon" || IsControlKind(word)) {
        if (!*open) {
            *error = "control outside a dialog";
            return false;
        }
        if ((*open)->controls.size() >= kMaxDialogControls) {
            *error = "too many controls";
            return false;
        }
        DialogControl c;
        c.kind = word;
        // A control number may be any value from -65535 to 65535, and a repeated control number is
        // not refused.
        if (!in.Number(&c.id)) {
            *error = "control number expected";
            return false;
        }
        // An icon line takes a positive icon number instead of a text and cannot be marked
        // default.
        if (word == "icon") {
            if (!in.Number(&c.icon) || c.icon <= 0) {
                *error = "icon number expected";
                return false;
            }
        } else {
            if (!in.Quoted(&c.text, error)) return false;
            if (!in.AtEnd()) {
                if (!in.Word(&word) || word != "default") {
                    *error = "only \"default\" may follow a control's text";
                    return false;
                }
                c.isDefault = true;
            }
        }
        (*open)->controls.push_back(std::move(c));
    } else {
        *error = "unknown word '" + word + "'";
        return false;
    }
    // Every kind of line, "end" included, must end after its last expected word or at a comment.
    if (!in.AtEnd()) {
        *error = "unexpected text at the end of the line";
        return false;
    }
    return true;
}

// The whole file, when it can be read and is no larger than limit.
bool ReadWholeFile(const std::string& hostPath, std::string* text, size_t limit) {
    int fd = platform::FileOpen(hostPath, platform::FileOpenMode::kRead);
    if (fd < 0) return false;
    // Seeking to the end (whence 2) gives the size; a file over the limit is refused before any
    // buffer is sized, and the reader then seeks back to the start.
    int64_t size = platform::FileSeek(fd, 0, 2);
    bool ok = size >= 0 && static_cast<uint64_t>(size) <= limit && platform::FileSeek(fd, 0, 0) == 0;
    if (ok) {
        text->resize(static_cast<size_t>(size));
        int error = 0;
        // A short read fails the whole load.
        ok = platform::FileRead(fd, text->data(), text->size(), &error) == size;
    }
    platform::FileClose(fd);
    return ok;
}

const DialogTemplate* Find(const std::vector<DialogTemplate>& set, int id) {
    for (const DialogTemplate& t : set)
        if (t.id == id) return &t;
    return nullptr;
}

// The program's own set for the selected build: its own templates, and in
// the builds without a companion the companion's as well.
const std::vector<DialogTemplate>& ProgramSet() {
    if (!g_res.programParsed || g_res.programBuild != Build().id) {
        g_res.program.clear();
        std::string error;
        std::vector<DialogTemplate> own, companion;
        // Errors are not reported here: a failed parse leaves its list empty, so a bad text
        // contributes no templates.
        ParseDialogResources(ProgramResourceText(), &own, &error);
        if (Build().dialogsInOwnResources) ParseDialogResources(CompanionResourceText(), &companion, &error);
        g_res.program = std::move(own);
        // A program template wins over a companion template with the same number.
        for (DialogTemplate& t : companion)
            if (!Find(g_res.program, t.id)) g_res.program.push_back(std::move(t));
        g_res.programParsed = true;
        g_res.programBuild = Build().id;
    }
    return g_res.program;
}

}  // namespace

// The first control with the number is returned, since duplicate control numbers are accepted.
const DialogControl* DialogTemplate::Control(int controlId) const {
    for (const DialogControl& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

bool ParseDialogResources(std::string_view text, std::vector<DialogTemplate>* out, std::string* error) {
    out->clear();
    if (text.size() > kMaxResourceFileBytes) {
        *error = "file too large";
        return false;
    }
    DialogTemplate* open = nullptr;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // Lines split at '\n' and lose a trailing '\r'; a final newline adds no extra line,
        // because the loop ends once start reaches the text's size.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber;
        LineReader in(line);
        std::string trouble;
        if (!ParseLine(in, out, &open, &trouble)) {
            *error = "line " + std::to_string(lineNumber) + ": " + trouble;
            out->clear();
            return false;
        }
        start = end + 1;
    }
    // Reaching the end of the text with a dialog still open fails the whole parse.
    if (open) {
        *error = "dialog " + std::to_string(open->id) + " has no end";
        out->clear();
        return false;
    }
    return true;
}

bool LoadResourceCompanion(const std::string& hostPath) {
    // The old companion is dropped before reading, so a failed load leaves none loaded.
    FreeResourceCompanion();
    std::string text;
    if (!ReadWholeFile(hostPath, &text, kMaxResourceFileBytes)) return false;
    return LoadResourceCompanionText(text);
}

bool LoadResourceCompanionText(std::string_view text) {
    FreeResourceCompanion();
    std::string error;
    // On a parse error the companion stays empty and is not marked as loaded.
    if (!ParseDialogResources(text, &g_res.companion, &error)) return false;
    g_res.companionLoaded = true;
    return true;
}

void FreeResourceCompanion() {
    g_res.companion.clear();
    g_res.companionLoaded = false;
}

bool IsResourceCompanionLoaded() {
    return g_res.companionLoaded;
}

const DialogTemplate* CompanionDialog(int id) {
    // In builds with dialogs in their own resources, the program set already holds the companion
    // resource text, so a loaded companion file is not consulted.
    if (Build().dialogsInOwnResources) return Find(ProgramSet(), id);
    return Find(g_res.companion, id);
}

const DialogTemplate* ProgramDialog(int id) {
    return Find(ProgramSet(), id);
}
