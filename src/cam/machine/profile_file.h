#pragma once

#include <string>
#include <string_view>

#include "cam/machine/profile.h"

namespace orvalia::cam {

// A user profile is a TOML file that starts from a built-in profile (`base = "grbl-mill"`) and
// overrides any of its fields by the names ProfileToToml writes. A field that does not exist, has
// the wrong type or a value out of range is a Failure naming the file, the line and the field.
Profile ProfileFromToml(std::string_view text, std::string_view fileName);
Profile LoadProfileFile(const std::string& path);

// Every field of `profile` as a profile file that reads back to the same profile.
std::string ProfileToToml(const Profile& profile);

// A profile by what the user typed: a name ending in ".toml" (in any case) is a file, anything
// else a built-in profile.
bool NamesProfileFile(std::string_view nameOrPath);
Profile FindProfile(const std::string& nameOrPath);

// The chosen profile with the chosen numbers in it. A profile that cannot be had (no such
// built-in profile, a profile file that cannot be read) is a Failure; whether it can write a
// program is for ProfileError to say.
Profile ResolveProfile(const ProfileChoice& choice);

}  // namespace orvalia::cam
