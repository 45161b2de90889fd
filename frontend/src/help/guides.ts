// The help center's guides: short texts about this program, grouped in
// sections. Each guide is a list of blocks (headings, paragraphs, steps,
// pictures). The pictures are the program's own pages, shot by the browser
// tests (frontend/scripts/help-pictures.mjs).
import addDevicePicture from "./images/add-device.png";
import conditionPicture from "./images/condition.png";
import createProjectPicture from "./images/create-project.png";
import dashboardPicture from "./images/dashboard.png";
import findObjectPicture from "./images/find-object.png";
import groupPicture from "./images/group.png";
import insertMenuPicture from "./images/insert-menu.png";
import inspectorCropPicture from "./images/inspector-crop.png";
import marketplaceItemPicture from "./images/marketplace-item.png";
import settingsPicture from "./images/settings.png";
import testPanelPicture from "./images/test-panel.png";

export type Block = { h: string } | { p: string } | { steps: string[] } | { tip: string } | { img: string; alt: string };

export interface Guide {
  path: string;
  title: string;
  description: string;
  section: string;
  body: Block[];
}

export const SECTIONS = ["Getting Started", "Building Macros", "Devices", "Going Further"] as const;

export const GUIDES: Guide[] = [
  {
    path: "overview",
    title: "Overview",
    description: "What Brindlework does and how its parts fit together.",
    section: "Getting Started",
    body: [
      { p: "Brindlework builds and runs macros: small programs, drawn as block graphs, that tap, type, look at the screen and decide what to do next." },
      { img: dashboardPicture, alt: "The Dashboard with the top bar and a page of projects" },
      { h: "The parts of the program" },
      { steps: [
        "Dashboard: your projects. Create, open and delete macros here.",
        "Builder: the canvas where a macro's blocks are inserted and set up; it opens with a project.",
        "Emulators: device groups of Android emulators that run macros side by side.",
        "PC Mode: runs a desktop macro on one of your screens.",
        "Marketplace: macros shared by other users, and the ones you publish.",
        "Scoutlet: the inspector, started from the builder, that takes pictures and positions from an emulator's screen.",
      ] },
      { img: marketplaceItemPicture, alt: "A marketplace item with its details, versions and download button" },
      { tip: "Every page is reachable from the top bar; press Tab to move between controls and Enter to use them." },
    ],
  },
  {
    path: "first-project",
    title: "Your First Project",
    description: "Create a project and choose what it automates.",
    section: "Getting Started",
    body: [
      { steps: [
        "Open the Dashboard and press \"Create New Project\".",
        "Give the project a name of at least three characters and, if you like, a description.",
        "Pick a category and the target device: Mobile for Android emulators, Desktop for your own screen.",
        "Press \"Create Project\". The new project appears first in the list.",
      ] },
      { img: createProjectPicture, alt: "The Create Project dialog with a name, a category and the mobile target chosen" },
      { p: "With \"AI Assistant Mode\" switched on you describe what to automate in your own words instead and press \"Generate with AI\"; the server drafts the macro for you." },
    ],
  },
  {
    path: "first-macro",
    title: "Your First Macro",
    description: "Insert the first blocks, set them up and test them.",
    section: "Getting Started",
    body: [
      { p: "A macro runs from its start block along the arrows to its end block. A new project holds just these two, joined by one arrow." },
      { steps: [
        "Open a project from the Dashboard; the builder shows its canvas.",
        "Point at the arrow between two blocks and press its \"+\" button. Choose a block from the menu, for example \"Click\"; it is inserted on that arrow.",
        "Select the new block: its settings open at the side. Fill them in and press \"Save\". A block whose settings are missing carries a warning mark until they are saved.",
        "Open the menu at the top right of the canvas and choose \"Test Macro\". Pick an emulator in \"Emulator Port\" and press \"Start Test\"; the test logs show what the macro does.",
      ] },
      { img: testPanelPicture, alt: "The builder with a macro and the Test Macro panel showing a finished test run" },
      { tip: "There is nothing to save by hand: every block you insert, set up or delete is stored in the project on the server at once." },
    ],
  },
  {
    path: "builder-interface",
    title: "The Builder",
    description: "The canvas, inserting blocks, settings and the test panel.",
    section: "Building Macros",
    body: [
      { h: "Canvas" },
      { p: "Drag to move around, scroll to zoom; the buttons at the bottom left zoom, fit the macro into view and lay it out again. Blocks are not joined by hand: each arrow carries a \"+\" button that inserts a block at that place. A block's bin button, or the Delete key, removes it after you confirm." },
      { h: "Settings" },
      { p: "Selecting a block opens its settings at the side. \"Save\" checks them; what is wrong is shown under its field and the form stays open. The badge in the header shows whether the whole macro is valid." },
      { img: settingsPicture, alt: "The builder with the settings of a click block open at the side" },
      { h: "Subroutines" },
      { p: "Repeated parts of a macro can live in a subroutine: the \"+\" beside the tabs above the canvas adds one with its own canvas. Inside the main graph it is inserted like any block, from the \"Subroutines\" part of the menu." },
      { h: "Header" },
      { p: "\"Scoutlet\" starts the inspector. \"Publish to Marketplace\" shares a macro you own; once it is listed, \"Update in Marketplace\" publishes a new version of it." },
    ],
  },
  {
    path: "node-reference",
    title: "Block Reference",
    description: "What the kinds of blocks do.",
    section: "Building Macros",
    body: [
      { p: "The \"+\" menu of an arrow lists the blocks by kind; its search finds them by name or by what they do." },
      { steps: [
        "User Interaction: Click, Swipe, Input Text and Key Press tap, swipe, type and press keys.",
        "Content Recognition: Find Object looks for a picture from your image library on the screen and can click it; Read Text reads the text in an area of the screen; Capture Screenshot takes a picture of the screen that later blocks can use.",
        "Variables: Create Variable holds a value, a number or what a Read Text block read; Variable Operation adds, subtracts, multiplies, divides or sets it.",
        "System: Open App starts an app on the emulator; Wait pauses.",
        "Flow Control: Conditional branches by rules; Loop repeats, forever or a number of times. Inside a loop, Exit Loop and Start Over (and their \"If\" forms, with a condition) leave it or begin its next round.",
        "Debug: Log writes a message, with a variable's value if you like, to the logs.",
        "Subroutines: the macro's own subroutines.",
      ] },
      { img: insertMenuPicture, alt: "The insert menu of an arrow with its kinds of blocks" },
      { tip: "A block's settings name every field it needs; the info mark beside a field explains it." },
    ],
  },
  {
    path: "pictoria",
    title: "Images and the Inspector",
    description: "Capture screen areas and keep them in your image library.",
    section: "Building Macros",
    body: [
      { p: "Find Object looks for pictures on the screen. The inspector, Scoutlet, takes them from a running Android emulator and also measures positions and areas for other blocks." },
      { steps: [
        "Press \"Scoutlet\" in the builder's header; the inspector opens in its own window.",
        "Choose an emulator from the device list (or type its port) and press \"Connect\"; its screen is captured. \"Capture Screenshot\" or F5 takes a new one.",
        "Choose \"Crop\" (key C) and draw a rectangle around the part to look for. In the dialog choose \"Upload to Server\", give the picture a name and press \"Upload to Server\".",
        "The picture is now in your image library. In the builder, open the Find Object block and choose it from the \"Template Image\" list.",
      ] },
      { img: inspectorCropPicture, alt: "Scoutlet with an emulator's screen and the dialog that saves a cropped part" },
      { p: "\"Points\" (P), \"OCR\" (R) and \"Swipe\" (S) measure positions, text areas and swipes. Copy one from the side panel and paste it into a block's first coordinate field: a point fills X and Y, an area or a swipe fills all four corners." },
      { p: "Pictures in the library can be used by every macro of your account; the picker's \"+ Upload Image\" adds one from a file." },
    ],
  },
  {
    path: "emulator-setup",
    title: "Emulator Setup",
    description: "Connect Android emulators so macros can run on them.",
    section: "Devices",
    body: [
      { steps: [
        "Start your Android emulators with debugging over ADB enabled.",
        "Open Emulators, create a group and open it with \"View Devices\".",
        "Press \"Add Device\" and name the device. \"Port Number\" lists the emulators running on this computer by port; \"Refresh\" looks again, and \"Use custom port\" takes any other port.",
        "Choose the macro it runs and press \"Add Device\".",
      ] },
      { img: addDevicePicture, alt: "The Add New Device dialog with the list of emulator ports open" },
      { tip: "An emulator that is not listed is usually still starting: wait a moment and press \"Refresh\"." },
    ],
  },
  {
    path: "emulator-groups",
    title: "Device Groups",
    description: "Run one or many emulators together.",
    section: "Devices",
    body: [
      { p: "A device group holds emulators, each with its own macro and run count." },
      { steps: [
        "Create a group on the Emulators page and open it.",
        "Add devices, then set each one's macro and how many times it runs, and press \"Save Changes\".",
        "Start one device, or every device of the group with \"Start All\"; each device shows its status and, with \"Show Logs\", its log lines as it runs.",
        "Stop a device, or the whole group with \"Stop All\", at any time.",
      ] },
      { img: groupPicture, alt: "A device group with two devices running and their log lines" },
    ],
  },
  {
    path: "gaming-automation",
    title: "Automating Games",
    description: "Patterns that make game macros reliable.",
    section: "Going Further",
    body: [
      { steps: [
        "Look before you tap: let a Find Object block find the button's picture and click it with \"Auto Click\", or use the position it found in a later Click.",
        "Wait for screens to settle with a Wait block, or let Find Object keep looking with \"Continuous Mode\" until the picture appears or its timeout passes.",
        "Give loops a counter so a macro cannot repeat forever.",
        "Keep pictures small and distinctive: a button's label works better than a whole screen.",
      ] },
      { img: findObjectPicture, alt: "The settings of a Find Object block with a template image and its match confidence" },
      { tip: "Test a new macro on one emulator from the builder first; start the whole group once it behaves." },
    ],
  },
  {
    path: "variables-logic",
    title: "Variables and Logic",
    description: "Store values and make decisions.",
    section: "Going Further",
    body: [
      { p: "Variables hold values while a macro runs. A Create Variable block gives one its first value: a number, or the text a Read Text block read (its \"Integer Only\" and \"Float Only\" filters keep just the number). Variable Operation blocks change it." },
      { steps: [
        "Create a counter and add one to it with a Variable Operation on every round of a loop.",
        "Compare it with a limit in an \"Exit Loop If\" block to leave the loop.",
        "Branch with a Conditional: each rule compares a value (a variable, what Read Text read or where Find Object found its picture) with a number or another value; the default rule runs when none holds.",
        "Write a variable into the logs with a Log block to see what it holds.",
      ] },
      { img: conditionPicture, alt: "The settings of a condition comparing a found object's X position with a number" },
    ],
  },
];

export const QUICK_START = ["overview", "first-project", "first-macro", "emulator-setup"];

// Sections and guides whose title or description holds the search text.
export function searchGuides(query: string): Guide[] {
  const q = query.trim().toLowerCase();
  if (!q) return GUIDES;
  return GUIDES.filter((g) => g.title.toLowerCase().includes(q) || g.description.toLowerCase().includes(q) || g.section.toLowerCase().includes(q));
}
