// The account handlers of one window, each a small controller of its pages. They live as
// children of the window and know each other through this.
#pragma once

namespace plimora {

class WindowClass;

namespace accounts {

class LoginFlow;
class SignUpPage;
class PasswordPages;
class Notices;

struct AccountPages {
  WindowClass* window = nullptr;
  LoginFlow* login = nullptr;
  SignUpPage* sign_up = nullptr;
  PasswordPages* password = nullptr;
  Notices* notices = nullptr;
};

// The controllers of a window whose accounts extension has run; nullptr otherwise.
AccountPages* account_pages(WindowClass& w);

}  // namespace accounts
}  // namespace plimora
