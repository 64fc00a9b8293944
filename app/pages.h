// The pages of the main window's page stack, by their index in the form.
#pragma once

namespace plimora {

enum class Page : int {
  Main = 0,      // main-screen notice and the main buttons
  Pdf = 1,       // PDF intake
  Job = 2,       // job list, conversion settings, start button
  Working = 3,   // progress of document jobs
  Account = 4,   // user id and password change
  Inquiry = 5,   // error-report form
  Start = 6,     // loading animation while the window starts
  SignIn = 7,
  SignUp = 8,
  Recovery = 9,
};

inline constexpr int kPageCount = 10;

}  // namespace plimora
