// INI ("profile") files: the private-profile reads and writes the system's
// settings go through. Sections and keys match without regard to letter case,
// a key that is present with an empty value is told apart from a missing key,
// and a write changes only the lines it concerns.
//
// Several programs share one settings file, so a write is a locked
// read-modify-write: an advisory lock (flock) on the file is held from the
// read to the replacement, the new text goes to a unique file beside it that
// is synced and renamed over it, the file's mode is kept and a symbolic link
// is written through to its target. A file that exists but cannot be read is
// never replaced: the write fails.
//
// Parsed files are kept and reused while the file's identity (device, inode,
// size and modification time in nanoseconds) stays the same, so lookups in an
// unchanged file do not read it again.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct ProfileEntry {
    std::string_view key;
    std::string_view value;
};

// Looks up key in section of the file at hostPath. Returns true and stores the
// value (surrounding blanks removed) when the key is present, even when the
// value is empty; false when the file, the section or the key is missing, or
// the file cannot be read.
bool ProfileRead(const std::string& hostPath, std::string_view section, std::string_view key,
                 std::string* value);

// The file's text as it is now, for many lookups in a row: the file is looked
// at once, when the snapshot is taken, and its lookups then read what was
// parsed then. A later snapshot or ProfileRead sees any change since. A
// missing or unreadable file reads as one without sections.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const std::string& hostPath);
    // As ProfileRead, in the text the snapshot holds.
    bool Read(std::string_view section, std::string_view key, std::string* value) const;

private:
    struct Parsed;
    std::shared_ptr<const Parsed> parsed_;
};

// Stores key=value in section, creating the file, the section or the key as
// needed and keeping every other line as it was. Returns false when the file
// cannot be read or written; the file is then unchanged.
bool ProfileWrite(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value);

// Stores several keys of one section in one locked read-modify-write, in the
// order given: another writer sees all of them or none.
bool ProfileWriteEntries(const std::string& hostPath, std::string_view section,
                         std::span<const ProfileEntry> entries);

// The same lookup and edit over a text held in memory instead of a file: a
// lookup in text, and text with the entries written in the order given.
bool ProfileReadText(const std::string& text, std::string_view section, std::string_view key,
                     std::string* value);
std::string ProfileTextWithEntries(const std::string& text, std::string_view section,
                                   std::span<const ProfileEntry> entries);
// The same text written the plain way, one entry at a time, each parsed
// again before the next: what ProfileTextWithEntries and the other writes of
// several entries, which edit the text in one pass where they can, must give.
std::string ProfileTextWithEntriesOneByOne(const std::string& text, std::string_view section,
                                           std::span<const ProfileEntry> entries);
// ProfileReadText keeps the last few texts it parsed; this forgets them.
void ForgetParsedTexts();

// A text held in memory together with its parse, for a holder that reads and
// writes it many times: a lookup reads the parse (as ProfileReadText reads
// the text), a write edits the text as ProfileTextWithEntries does and parses
// only the result. Copies share the parse; a write gives the written copy a
// parse of its own and leaves the others as they were.
class ProfileText {
public:
    ProfileText() = default;  // the empty text
    explicit ProfileText(std::string text);
    const std::string& Text() const;
    bool Read(std::string_view section, std::string_view key, std::string* value) const;
    void Write(std::string_view section, std::span<const ProfileEntry> entries);
    // Whether the two are copies of one parse (nothing written to either
    // since): then they hold the same text.
    bool SharesParseWith(const ProfileText& other) const { return parsed_ == other.parsed_; }

private:
    struct Parsed;
    std::shared_ptr<Parsed> parsed_;
};

// Removes the line of key in section (the line a lookup finds), in the same
// locked read-modify-write as a write, keeping every other byte of the file.
// A missing file, section or key is success and leaves the file untouched;
// false when the file cannot be read or written, which leaves it unchanged.
bool ProfileDeleteKey(const std::string& hostPath, std::string_view section, std::string_view key);

// Forgets every parsed file.
void ForgetProfileFiles();

// How many times a file's text has been read and parsed so far.
long ProfileParseCount();

}  // namespace platform
