#!/usr/bin/env node
// The inspector's typed bridge client comes from the same generator as the
// workbench's (run with --call-by number against Scoutlet's own list).
import "../../../frontend/scripts/gen-bridge.mjs";
