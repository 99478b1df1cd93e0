import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build output is compressed into the program and served from the app's
// own origin (the custom scheme in the window, the loopback bridge outside
// it), always at the root, so assets are addressed absolutely. File names
// carry a content hash: the same source gives the same names.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Fonts and images stay files: the CSP allows data: fonts, but separate
    // files let the web view load only the subsets the screen needs.
    assetsInlineLimit: 0,
    sourcemap: false,
    // The page loads nothing from anywhere but its own origin.
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "node",
    // The flows' own harness (e2e/) has tests of its logic too; the flows themselves run through e2e/run.mjs.
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "e2e/**/*.test.mjs"],
    // Component tests render whole screens; a slow CI machine must not turn
    // that into a failure.
    testTimeout: 20000,
    // Every core: the default leaves one for the runner, which on a two-core
    // machine halves the work done at once while the runner itself idles.
    maxWorkers: "100%",
  },
});
