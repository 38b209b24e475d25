import { ConfigError, helpText, loadConfig } from './config.js';
import { startService, StartupError } from './service.js';

async function main(): Promise<void> {
  const args = process.argv.slice(2);
  if (args.includes('--help') || args.includes('-h')) {
    console.log(helpText());
    return;
  }
  if (args.length) {
    console.error(`unknown arguments: ${args.join(' ')}\n\n${helpText()}`);
    process.exitCode = 2;
    return;
  }
  const config = loadConfig();
  const service = await startService(config);
  // A stray rejection in one handler must not take every squad's voice down with it.
  process.on('unhandledRejection', (err) => service.app.log.error({ err }, 'unhandled rejection'));
  service.app.log.info({ url: service.url, plugins: service.pluginUrl, dataDir: config.dataDir, rtc: `${config.rtcAnnouncedIp}:${config.rtcMinPort}-${config.rtcMaxPort}` },
    'zefra development service ready');
  let stopping = false;
  const stop = (signal: string) => {
    if (stopping) return;
    stopping = true;
    service.app.log.info({ signal }, 'stopping');
    service.close().then(() => process.exit(0), () => process.exit(1));
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

main().catch((err: unknown) => {
  if (err instanceof ConfigError || err instanceof StartupError) {
    console.error(`zefra-dev-service: ${err.message}`);
  } else {
    console.error('zefra-dev-service: failed to start:', err);
  }
  process.exit(1);
});
