import { defineConfig } from 'vitest/config';

// The shell embeds the build and serves it from its own scheme, so the output is one page with one
// script and one style sheet under fixed names, linked relatively.
export default defineConfig({
  base: './',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // WKWebView on macOS 11 is Safari 14.
    target: ['safari14', 'chrome110'],
    cssTarget: ['safari14', 'chrome110'],
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/index.js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    include: ['test/**/*.test.{ts,tsx}'],
    // Views that draw set `@vitest-environment happy-dom` themselves.
    environment: 'node',
  },
});
