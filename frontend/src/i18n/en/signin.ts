// Texts of the sign-in screen, the owner's recovery, the change of one's own
// secret and the clock banner.
export const login = {
  chooseUser: "Who is at the counter?",
  enterPin: "Enter PIN for {{name}}",
  enterPassword: "Enter password for {{name}}",
  pin: "PIN",
  pinDigit: "PIN digit {{n}}",
  pinHint: "Type your 4-digit PIN. It signs in on the last digit.",
  password: "Password",
  signIn: "Sign in",
  switchUser: "Change user",
  forgot: "Forgot PIN or password?",
  lockedAfterIdle: "Locked after {{minutes}} minutes without activity. Sign in to continue.",
};

export const recover = {
  title: "Reset the owner's PIN or password",
  intro: "Enter the owner's username and the recovery code from setup.",
  username: "Username",
  code: "Recovery code",
  newSecret: "New PIN or password",
  newSecretConfirm: "Repeat it",
  submit: "Reset",
  doneTitle: "Done. Here is your new recovery code",
  doneIntro: "The old code no longer works. Write this one down.",
};

export const changeSecret = {
  title: "Change my PIN or password",
  current: "Current",
  new: "New",
  confirm: "Repeat new",
  done: "Changed.",
};

export const clock = {
  behindTitle: "The computer's date or time looks wrong",
  aheadTitle: "The computer's date jumped far ahead",
  behindBody:
    "The clock is {{amount}} behind the last time this app was used ({{lastSeen}}). New records are blocked until this is fixed.",
  aheadBody: "The clock is {{days}} days ahead of the last time this app was used ({{lastSeen}}).",
  now: "Computer time now: {{now}}",
  fixHint:
    "Fix the date and time in the computer's settings and restart the app. If the time shown is correct, an admin can confirm it.",
  confirmButton: "Admin: the time is correct",
  confirmTitle: "Confirm the computer's time",
  confirmIntro: "The time {{now}} will be accepted as correct.",
  admin: "Admin",
  secret: "PIN or password",
  days_one: "{{count}} day",
  days_other: "{{count}} days",
  hours_one: "{{count}} hour",
  hours_other: "{{count}} hours",
  minutes_one: "{{count}} minute",
  minutes_other: "{{count}} minutes",
};

// The two sign-in kinds, also offered by the setup wizard.
export const users = {
  pin: "PIN",
  password: "Password",
};
