// The shared generator's library (see gen-bridge.mjs).
export * from "../../../frontend/scripts/gen-bridge-lib.mjs";
