// Bundles each audio worklet into a file of its own at a fixed path: addModule() takes a URL,
// and the processors must not share chunks with the page.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const WORKLETS: Record<string, string> = {
  'vad-gate-processor.js': 'vad-gate-processor.ts',
  'loudness-worklet.js': 'loudness-worklet.ts',
};

async function bundle(entry: string, minify: boolean): Promise<string> {
  const result = await build({
    entryPoints: [fileURLToPath(new URL(entry, import.meta.url))],
    bundle: true,
    format: 'esm',
    target: 'chrome102',
    minify,
    write: false,
  });
  return result.outputFiles[0].text;
}

export function audioWorklets(): Plugin {
  return {
    name: 'zefra-audio-worklets',
    async generateBundle() {
      for (const [fileName, entry] of Object.entries(WORKLETS)) {
        this.emitFile({ type: 'asset', fileName, source: await bundle(entry, true) });
      }
    },
    configureServer(server) {
      server.middlewares.use(async (req, res, next) => {
        const name = req.url?.split('?')[0].replace(/^\//, '') ?? '';
        if (!(name in WORKLETS)) return next();
        res.setHeader('content-type', 'text/javascript');
        res.end(await bundle(WORKLETS[name], false));
      });
    },
  };
}
