#pragma once

#include <map>
#include <string>

#include "cam/machine/profile.h"

namespace orvalia {

// The machine dialog's fields as the user types them: the profile, one text a number (empty:
// not given, the profile's own or default value holds), and inch programs.
struct MachineForm {
    std::string profile;
    std::map<std::string, std::string> numbers;  // by ProfileNumber::key
    bool inch = false;
};

// The fields showing `choice`, numbers with `decimal` as their separator.
MachineForm FormOf(const cam::ProfileChoice& choice, char decimal);

// Reads the fields back into `choice`: empty on success, else what is wrong ("Feed: not a
// number", "the profile linuxcnc-mill needs a depth ..."), and then `choice` is unchanged.
std::string ReadForm(const MachineForm& form, cam::ProfileChoice& choice);

}  // namespace orvalia
