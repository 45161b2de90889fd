// The help center's guides: short texts about this program, grouped in
// sections. Each guide is a list of blocks (headings, paragraphs, steps).
import createProjectPicture from "./images/create-project.png";
import marketplaceItemPicture from "./images/marketplace-item.png";

// Pictures are screenshots of this program's own pages.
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
      { h: "The parts of the program" },
      { steps: [
        "Dashboard: your projects. Create, open and delete macros here.",
        "Builder: the canvas where a macro's blocks are placed and connected.",
        "Emulators: device groups of Android emulators that run macros side by side.",
        "PC Mode: runs a desktop macro on one of your screens.",
        "Marketplace: macros shared by other users, and the ones you publish.",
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
      { p: "With \"AI Assistant Mode\" switched on you describe what to automate in your own words instead, and the assistant drafts the macro for you." },
    ],
  },
  {
    path: "first-macro",
    title: "Your First Macro",
    description: "Place, connect and test the first blocks.",
    section: "Getting Started",
    body: [
      { p: "A macro starts at its start block and follows the connections from block to block." },
      { steps: [
        "Open a project from the Dashboard; the builder shows its canvas.",
        "Add a block, for example a tap, and connect the start block's output to it.",
        "Fill in the block's settings; a block with missing settings is marked until it is valid.",
        "Open the test panel, pick an emulator port and start a test run.",
      ] },
      { tip: "Save often: the builder keeps your changes in the project on the server." },
    ],
  },
  {
    path: "builder-interface",
    title: "The Builder",
    description: "The canvas, the block list, settings and the test panel.",
    section: "Building Macros",
    body: [
      { h: "Canvas" },
      { p: "Drag to move around, scroll to zoom. Blocks are connected by dragging from an output to an input." },
      { h: "Settings" },
      { p: "Selecting a block opens its settings form. Each change is checked at once and the block shows whether it is valid." },
      { h: "Subroutines" },
      { p: "Repeated parts of a macro can live in a subroutine with its own canvas, called from the main graph." },
      { h: "Publishing" },
      { p: "The publish button shares a macro you own on the marketplace, or publishes a new version of it." },
    ],
  },
  {
    path: "node-reference",
    title: "Block Reference",
    description: "What the kinds of blocks do.",
    section: "Building Macros",
    body: [
      { steps: [
        "Input blocks: tap, swipe, type text and press keys.",
        "Vision blocks: find an image or a text on the screen and act on where it was found.",
        "Flow blocks: conditions, loops, waits and jumps to subroutines.",
        "Variable blocks: store numbers and texts, count, and compare them.",
        "App blocks: start and stop apps on an emulator.",
      ] },
      { tip: "A block's settings form names every field it needs; hover over a field for its hint." },
    ],
  },
  {
    path: "pictoria",
    title: "Images and the Inspector",
    description: "Capture screen areas and keep them in your image library.",
    section: "Building Macros",
    body: [
      { p: "Vision blocks look for pictures on the screen. The inspector program captures them from a running emulator or your desktop." },
      { steps: [
        "In a vision block's settings, open the inspector.",
        "Select the area to look for and save it.",
        "The picture is added to your image library and chosen for the block.",
      ] },
      { p: "Pictures in the library can be reused by every macro of your account." },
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
        "Open Emulators and scan for ports; every emulator that answers is listed with its port.",
        "Add an emulator to a group by its port and choose the macro it runs.",
      ] },
      { tip: "An emulator that is not found is usually still starting: wait a moment and scan again." },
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
        "Add devices and set their macro and how many times it runs.",
        "Start one device, or every device of the group at once; the status of each run is shown live.",
        "Stop a device or the whole group at any time.",
      ] },
    ],
  },
  {
    path: "gaming-automation",
    title: "Automating Games",
    description: "Patterns that make game macros reliable.",
    section: "Going Further",
    body: [
      { steps: [
        "Look before you tap: find the button's picture first, then tap where it was found.",
        "Wait for screens to settle with a wait block or by waiting for a picture to appear.",
        "Use loops with a counter so a macro cannot repeat forever.",
        "Keep pictures small and distinctive: a button's label works better than a whole screen.",
      ] },
      { tip: "Run a new macro on one emulator first; start the whole group once it behaves." },
    ],
  },
  {
    path: "variables-logic",
    title: "Variables and Logic",
    description: "Store values and make decisions.",
    section: "Going Further",
    body: [
      { p: "Variables hold numbers or texts while a macro runs. Blocks can set, change and compare them." },
      { steps: [
        "Create a counter and add one to it on every pass of a loop.",
        "Compare it with a limit in a condition block to leave the loop.",
        "Keep a text found on the screen in a variable and type it elsewhere.",
      ] },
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
