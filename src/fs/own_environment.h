// Variables this process sets for libraries that run inside it (how the web engine draws).
// They are not the user's: the programs it starts (a browser, a terminal, Codex) get the
// environment the user gave us, without them.
#pragma once

#include <string>
#include <vector>

namespace ostrel::fs {

// Sets `name` for this process unless the environment already has it: a value of the user's
// stands, and is passed on as the user's. Changing the environment is unsafe while another
// thread reads it, so this is called before any other thread starts.
void set_own_variable(const std::string& name, const std::string& value);

// The names set_own_variable set; children start without them.
std::vector<std::string> own_variable_names();

}  // namespace ostrel::fs
