// PackageInstaller.h - installs or removes what an installer package describes.
#pragma once

#include <filesystem>
#include <string>

namespace installer {

// A package is a folder (Name.pkg or Name.mpkg) holding Contents/PackageInfo.plist, a dictionary:
//   "Action"      "install" or "remove"
//   "Location"    the folder the items go to; a leading "~/" is the user's home
//   "Items"       names of files or folders: installed from Contents/Payload/<name> into Location,
//                 or removed from Location
//   "GtkModules"  (optional) paths below Location of GTK 3 modules that every GTK 3 application of
//                 the user loads once installed (the gtk-modules setting); taken out on removal
// Installing replaces an item as a whole, so an update leaves nothing of the old one behind.
struct Result {
    bool succeeded = false;
    std::string message; // what was done, or why nothing was
};

Result runPackage(const std::filesystem::path& package);

} // namespace installer
