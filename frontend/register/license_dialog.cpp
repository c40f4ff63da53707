/*
 * Builds the licence dialog's layout and runs the licence step. LicenseFileToShow decides whether
 * there is a file to show, and LicenseTemplate gives the pixel boxes. FillLicenseText then reads
 * the file and shifts and grows those boxes by the measured texts, so it needs a layout fresh from
 * LicenseTemplate. RunLicenseStep hands the file to a caller-given display and records only an
 * acceptance.
 */
#include "frontend/register/license_dialog.h"

#include <cstdint>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "platform/file_io.h"
#include "platform/latin1_text.h"

namespace frontend::startup {
namespace {

// The licence file's bytes; false when it cannot be opened and read.
bool ReadLicenseFile(std::string_view licenseFile, std::string* bytes) {
    // An empty host path counts as unreadable.
    const std::string host = HostPathOf(licenseFile);
    if (host.empty()) return false;
    // A plain file only, opened without waiting: a FIFO there is no text.
    const int fd = platform::FileOpen(host, platform::FileOpenMode::kRead);
    if (fd < 0) return false;
    bytes->clear();
    char block[0x4000];
    int64_t got;
    int error = 0;
    while ((got = platform::FileRead(fd, block, sizeof block, &error)) > 0) bytes->append(block, size_t(got));
    platform::FileClose(fd);
    return got == 0;
}

}  // namespace

LicenseLayout LicenseTemplate(const TextMeasurer& m, int screenWidth, int screenHeight) {
    LicenseLayout l;
    l.dialog = DialogBox(m, 0, 0, 283, 205);
    l.accept = DialogBox(m, 170, 184, 50, 14);
    l.reject = DialogBox(m, 226, 184, 50, 14);
    l.text = DialogBox(m, 7, 20, 269, 143);
    l.prologue = DialogBox(m, 7, 7, 269, 8);
    l.epilogue = DialogBox(m, 7, 169, 269, 8);
    CentreOnScreen(l.dialog, screenWidth, screenHeight);
    return l;
}

std::optional<std::string> LicenseFileToShow(const RegisterProgram& program) {
    const std::string name = program.OptionPath(kLicenseTextFileKey);
    if (name.empty()) return std::nullopt;
    std::string path;
    // The option must be set and must join to an existing path, or no dialog shows.
    if (!JoinPathExists(path, program.folder, name)) return std::nullopt;
    // A folder or a FIFO of that name is no licence text: as missing.
    if (platform::IsOtherThanFile(HostPathOf(path))) return std::nullopt;
    // The setting defaults to 1, so without a ShowLicenseAgain entry the licence shows.
    if (program.Setting(kShowLicenseAgainKey, 1) == 0) return std::nullopt;
    return path;
}

std::string LicenseDisplayText(std::string_view bytes) {
    // Without a zero byte, find gives npos and substr keeps the whole text.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR or LF stays. Example: "a\r\nb\rc"
        // becomes "a\nb\rc".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return platform::Latin1ToUtf8(text);
}

void FillLicenseText(LicenseLayout& l, const RegisterProgram& program, std::string_view licenseFile,
                     const TextMeasurer& m, int screenWidth, int screenHeight) {
    std::string bytes;
    if (!ReadLicenseFile(licenseFile, &bytes)) return;
    // One buffer of the file's size and its zero serves every text.
    const size_t n = bytes.size();
    l.prologueText = program.Option(kLicensePrologueKey, n);
    // d is how much the prologue must grow; a shorter text makes it negative and pulls everything
    // below up. Example: 8 pixels given and 24 measured gives d = 16, so the licence text moves
    // down 16.
    int d = MeasureTextBlock(m, l.prologue, l.prologueText).height - l.prologue.h;
    l.prologue.h += d;

    l.licenseText = LicenseDisplayText(bytes);
    l.text.y += d;

    l.epilogueText = program.Option(kLicenseEpilogueKey, n);
    l.epilogue.y += d;
    // The epilogue's own growth e is added to d, so the buttons and the dialog move by both.
    const int e = MeasureTextBlock(m, l.epilogue, l.epilogueText).height - l.epilogue.h;
    l.epilogue.h += e;
    d += e;

    l.acceptText = program.Option(kLicenseAcceptTextKey, n);
    l.rejectText = program.Option(kLicenseRejectTextKey, n);
    l.accept.y += d;
    l.reject.y += d;

    l.title = program.Option(kLicenseTitleKey, n);
    l.dialog.h += d;
    // Centred again because the height changed; an unreadable file returns earlier with the
    // template's centring kept.
    CentreOnScreen(l.dialog, screenWidth, screenHeight);
    l.filled = true;
}

bool RunLicenseStep(const RegisterProgram& program,
                    const std::function<LicenseAnswer(const std::string& licenseFile)>& show) {
    const std::optional<std::string> file = LicenseFileToShow(program);
    if (!file) return true;
    if (show(*file) != LicenseAnswer::kAccept) return false;
    // Only an accepted dialog writes, so after a rejection the dialog shows again on the next run.
    program.WriteSetting(kShowLicenseAgainKey, "0");
    return true;
}

}  // namespace frontend::startup
