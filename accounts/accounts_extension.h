// The accounts subsystem's part of the main window: sign-in and sign-out, sign-up, passwords,
// notices and alerts, attached through the window's extension points.
#pragma once

namespace plimora {

// Registers the accounts extension for every window built afterwards (the program's main).
void register_accounts_extension();

}  // namespace plimora
