import type { Rect } from "./logic";

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("Failed to load image for cropping"));
    img.src = src;
  });
}

// The region of the screenshot at full resolution, as a PNG data URL.
export async function cropImage(screenshot: string | null, r: Rect): Promise<string> {
  if (!screenshot) throw new Error("No screenshot available for cropping");
  const img = await loadImage(screenshot);
  const canvas = document.createElement("canvas");
  canvas.width = r.width;
  canvas.height = r.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Failed to create canvas context");
  ctx.drawImage(img, r.x, r.y, r.width, r.height, 0, 0, r.width, r.height);
  return canvas.toDataURL("image/png");
}
