import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { audioWorklets } from './worklets/vite-plugin';

// The Qt 6.4 web view is Chromium 102: build for it, it also runs in current Chromium.
export default defineConfig({
  root: __dirname,
  publicDir: '../assets',
  base: '/',
  plugins: [react(), audioWorklets()],
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
  esbuild: { target: 'chrome102' },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
