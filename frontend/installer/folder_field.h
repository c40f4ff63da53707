// The install dialog's destination field shows and takes host paths; the
// installer's work takes Windows-style texts. These are the conversions at
// that boundary, and what browsing and the disk-space question need of the
// field. A relative text is relative to the installer's working folder.
#pragma once

#include <string>
#include <string_view>

namespace installer {

// The host folder a Windows-style folder names, with a trailing "/" (what
// the field shows for the default install folder).
std::string FolderFieldText(std::string_view windowsFolder);

// The field's text as the Windows-style text the installer's work takes.
std::string FolderFromField(std::string_view fieldText);

// Where browsing starts: the longest existing folder of the field's text,
// as an absolute host path without a trailing "/"; empty when no part of it
// exists.
std::string BrowseStartFolder(std::string_view fieldText);

// The field's text for a folder chosen by browsing: it with a trailing "/".
std::string FieldTextOfChosenFolder(std::string_view hostFolder);

// The mount point of the file system the destination (a Windows-style text)
// would be written to: that of its longest existing folder (the working
// folder for a relative text). Empty when nothing of it exists.
std::string DestinationMountPoint(std::string_view windowsDestination);

}  // namespace installer
