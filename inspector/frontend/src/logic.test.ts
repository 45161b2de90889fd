import { describe, expect, it } from "vitest";
import {
  connectAndVerify,
  connectEnabled,
  fileNameValid,
  fitScale,
  footerLeft,
  itemColor,
  languageName,
  pointJson,
  portsToList,
  portToUse,
  rectFromCorners,
  regionJson,
  sanitizePort,
  screenToImage,
  swipeAccepted,
  swipeJson,
  uploadOutcome,
} from "./logic";

describe("the mapping from the shown picture to device pixels", () => {
  it.each([
    // screen x, y, shown w, h, image w, h → image x, y
    [0, 0, 320, 180, 640, 360, 0, 0],
    [160, 90, 320, 180, 640, 360, 320, 180],
    [100.2, 50.3, 320, 180, 640, 360, 200, 101],
    [100.3, 50.2, 320, 180, 640, 360, 201, 100],
    [320, 180, 320, 180, 640, 360, 639, 359], // the far edge is the last pixel
    [319.9, 179.9, 320, 180, 640, 360, 639, 359],
    [-5, -5, 320, 180, 640, 360, 0, 0],
    [400, 300, 320, 180, 640, 360, 639, 359],
    [50, 50, 100, 100, 100, 100, 50, 50], // shown at full size
    [333, 111, 500, 281.25, 1600, 900, 1066, 355],
  ])("(%d, %d) on %dx%d of %dx%d → (%d, %d)", (sx, sy, sw, sh, iw, ih, x, y) => {
    expect(screenToImage(sx, sy, sw, sh, iw, ih)).toEqual({ x, y });
  });

  it("fits the picture into the area less the margin, never enlarging it", () => {
    expect(fitScale(1000, 800, 640, 360)).toBe(1);
    expect(fitScale(352, 800, 640, 360)).toBe(0.5);
    expect(fitScale(1000, 212, 640, 360)).toBe(0.5);
  });
});

describe("the size rules of the tools", () => {
  it("takes a rectangle only when both sides exceed 10 pixels", () => {
    expect(rectFromCorners({ x: 5, y: 5 }, { x: 15, y: 55 })).toBeNull(); // 10 × 50
    expect(rectFromCorners({ x: 5, y: 5 }, { x: 55, y: 15 })).toBeNull(); // 50 × 10
    expect(rectFromCorners({ x: 16, y: 16 }, { x: 5, y: 5 })).toEqual({ x: 5, y: 5, width: 11, height: 11 });
  });

  it("takes a swipe only when its ends lie more than 20 pixels apart", () => {
    expect(swipeAccepted({ x: 0, y: 0 }, { x: 20, y: 0 })).toBe(false);
    expect(swipeAccepted({ x: 0, y: 0 }, { x: 12, y: 16 })).toBe(false); // exactly 20
    expect(swipeAccepted({ x: 0, y: 0 }, { x: 21, y: 0 })).toBe(true);
  });
});

describe("the port field", () => {
  it("keeps digits only, at most five", () => {
    expect(sanitizePort("55a55")).toBe("5555");
    expect(sanitizePort("1234567")).toBe("12345");
    expect(sanitizePort(" 5-5 ")).toBe("55");
  });

  it("uses the typed port before the chosen entry, and only within 0 to 65535", () => {
    expect(portToUse("5555", "")).toBe(5555);
    expect(portToUse("", "21503")).toBe(21503);
    expect(portToUse("62001", "5555")).toBe(62001);
    expect(portToUse("70000", "5555")).toBeNull();
    expect(portToUse("", "")).toBeNull();
    expect(connectEnabled(false, false, portToUse(sanitizePort("70000"), "5555"))).toBe(false);
    expect(connectEnabled(false, false, 5555)).toBe(true);
    expect(connectEnabled(false, true, 5555)).toBe(false);
    expect(connectEnabled(true, false, null)).toBe(true);
  });

  it("lists the scan's ports in ascending order", () => {
    expect(portsToList({ "21503": "LDPlayer", "5555": "Bluestacks" })).toEqual([
      { port: 5555, emulator: "Bluestacks" },
      { port: 21503, emulator: "LDPlayer" },
    ]);
    expect(portsToList(null)).toEqual([]);
  });
});

describe("the connect sequence", () => {
  const calls = (checks: (boolean | Error)[], port = 0) => {
    let i = 0;
    const sleeps: number[] = [];
    return {
      sleeps,
      calls: {
        connect: async () => undefined,
        isConnected: async () => {
          const c = checks[i++];
          if (c instanceof Error) throw c;
          return c ?? false;
        },
        connectedPort: async () => port,
        sleep: async (ms: number) => void sleeps.push(ms),
      },
    };
  };

  it("verifies up to three times, 500 ms apart", async () => {
    const ok = calls([false, true], 5556);
    await expect(connectAndVerify(ok.calls, 5555)).resolves.toBe(5556);
    expect(ok.sleeps).toEqual([500, 500]);
    await expect(connectAndVerify(calls([true], 0).calls, 5555)).resolves.toBe(5555);
    await expect(connectAndVerify(calls([false, false, false]).calls, 5555)).rejects.toThrow(
      /^Connection verification failed$/,
    );
    const e = new Error("gone");
    await expect(connectAndVerify(calls([e, e, e]).calls, 5555)).rejects.toThrow(
      "Connection verification failed after 3 attempts",
    );
  });
});

describe("copy formats and messages", () => {
  it("writes points, paths and regions as indented JSON", () => {
    expect(pointJson({ id: 1, x: 3, y: 4, color: "#FF0000", index: 1 })).toBe(
      '{\n  "type": "point",\n  "x": 3,\n  "y": 4,\n  "index": 1,\n  "color": "#FF0000"\n}',
    );
    expect(JSON.parse(swipeJson({ id: 1, startX: 0, startY: 0, endX: 30, endY: 40, color: "#0000FF", index: 2 }))).toEqual(
      { type: "swipe", x1: 0, y1: 0, x2: 30, y2: 40, distance: 50, index: 2, color: "#0000FF" },
    );
    expect(JSON.parse(regionJson({ id: 1, x: 10, y: 20, width: 5, height: 6 }))).toEqual({ x1: 10, y1: 20, x2: 15, y2: 26 });
    expect([1, 10, 11].map(itemColor)).toEqual(["#FF0000", "#008080", "#FF0000"]);
    expect(languageName("chi_sim")).toBe("Chinese (Simplified)");
    expect(languageName("vie")).toBe("VIE");
  });

  it("reads upload answers", () => {
    expect(uploadOutcome({ filename: "a.png", size: 2048 }, "a")).toMatchObject({
      ok: true,
      message: "Image uploaded successfully as a.png (2 KB)!",
    });
    expect(uploadOutcome({ success: true }, "shot")).toMatchObject({ ok: true, message: "Image uploaded successfully as shot.png!" });
    expect(uploadOutcome({ success: false, error: "quota" }, "a")).toEqual({ ok: false, message: "quota" });
    expect(uploadOutcome({ message: "later" }, "a")).toEqual({ ok: false, message: "later" });
    expect(uploadOutcome({}, "a")).toEqual({ ok: false, message: "Upload failed for unknown reason" });
  });

  it("accepts file names of letters, digits, spaces, hyphens and underscores", () => {
    expect(fileNameValid(" my shot ")).toBe(true);
    expect(fileNameValid("a_b-c")).toBe(true);
    expect(fileNameValid("   ")).toBe(false);
    expect(fileNameValid("a/b")).toBe(false);
    expect(fileNameValid("é")).toBe(false);
  });

  it("shows the pointer and the last items in the footer, else the status", () => {
    const base = { isLoading: false, pointer: null, hasScreenshot: true, points: [], paths: [], rectangles: [], statusMessage: "Ready to connect" };
    expect(footerLeft(base)).toEqual(["Ready to connect"]);
    expect(footerLeft({ ...base, isLoading: true })).toEqual(["Loading..."]);
    expect(footerLeft({ ...base, rectangles: [{ id: 1, x: 1, y: 2, width: 30, height: 40 }] })).toEqual([
      "Area  (1, 2) → (31, 42) | 30×40",
    ]);
  });
});
