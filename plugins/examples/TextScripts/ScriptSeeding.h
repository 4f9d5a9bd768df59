/* ScriptSeeding.h - the example scripts shipped in the bundle, copied for a new user. */
#ifndef TEXT_SCRIPTS_SCRIPT_SEEDING_H
#define TEXT_SCRIPTS_SCRIPT_SEEDING_H

/* When `folder` does not exist, creates it and copies the examples from the bundle's
 * Contents/Resources/examples into it. An existing folder, even an empty one, is left alone: the
 * user's scripts are never overwritten, and examples the user deleted do not come back. */
void SeedExampleScripts(const char* folder);

#endif
