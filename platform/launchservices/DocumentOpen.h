// DocumentOpen.h - opening a document in the application the desktop assigns to its content type.
#pragma once

#include <MacTypes.h>

#include <filesystem>

namespace ls {

// noErr once the assigned application was started; kLSApplicationNotFoundErr when none is assigned
// or it cannot be started.
OSStatus openWithAssignedApplication(const std::filesystem::path& document);

} // namespace ls
