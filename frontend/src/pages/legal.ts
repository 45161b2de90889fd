// The legal texts shown from the sign-up page.
export const TERMS_TEXT = [
  "Brindlework is a desktop program for building and running automation macros. By creating an account you agree to use it only on devices and services you are allowed to automate, and to follow the terms of those services.",
  "You keep every right to the macros you create. When you publish a macro to the marketplace you allow other users of Brindlework to download, run and adapt it.",
  "Macros published to the marketplace must not harm other people, their devices or their data, and must not contain other people's personal information. Published items that break these rules may be removed and the account suspended.",
  "The program is provided as it is. We work to keep it reliable, but we cannot promise that every macro runs without error on every device; keep your own copies of anything important.",
  "We may change these terms as the program develops; a change that affects you is announced in the program before it takes effect.",
];

export const PRIVACY_TEXT = [
  "To run your account we keep your name, your e-mail address and the macros, images and device groups you save to it.",
  "Your password is never stored by the program on your computer; the program keeps only the session it receives after you sign in, in your own user folder.",
  "Macros you run on your emulators or your desktop run on your computer; screenshots taken while a macro runs stay there unless a macro of yours sends them somewhere.",
  "Items you publish to the marketplace show your name as their publisher. Download counts are kept per item, not per person.",
  "You can ask for your account and everything saved to it to be deleted at any time.",
];
