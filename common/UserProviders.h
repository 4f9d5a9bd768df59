// UserProviders.h - the user's own context-provider scripts, kept outside the application's bundle.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// The user's provider folder for `subfolder` ("Text Context Providers" or "Alias Context Providers"):
// "keyvane/<subfolder>" in the user's Application Support folder, which installing the application
// again leaves alone. Null when that folder cannot be named. The folder need not exist.
CFURLRef CopyUserContextProvidersURL(CFStringRef subfolder);

// The script files in that folder, in the order the file system lists them (hidden files and editor
// backups ending in "~" left out); null when the folder is missing.
CFArrayRef CopyUserContextProviderURLs(CFStringRef subfolder);
