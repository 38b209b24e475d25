// Layering of the TypeScript code: `make lint` fails on any of these.
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'Modules that import each other, directly or through others, cannot be understood or tested apart.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'core-imports-no-feature',
      severity: 'error',
      comment: 'ui/core is the lower layer: features register into it, it never reaches into them.',
      from: { path: '^ui/core/' },
      to: { path: '^ui/(voice|community|plugins|bridge|app)/' },
    },
    {
      name: 'channels-import-no-voice',
      severity: 'error',
      comment: 'Voice builds on channels (rooms belong to channels); the other way round the two features would depend on each other.',
      from: { path: '^ui/community/' },
      to: { path: '^ui/voice/' },
    },
    {
      name: 'only-the-composition-root-knows-it',
      severity: 'error',
      comment: 'ui/app is the composition root; nothing imports it back.',
      from: { path: '^ui/', pathNot: '^ui/(app/|main\\.tsx$)' },
      to: { path: '^ui/app/' },
    },
    {
      name: 'worklets-import-nothing-of-the-app',
      severity: 'error',
      comment: 'Worklets run on the audio thread in their own scope; they may only share code among themselves.',
      from: { path: '^ui/worklets/', pathNot: '^ui/worklets/vite-plugin\\.ts$' },
      to: { path: '^ui/', pathNot: '^ui/worklets/' },
    },
    {
      name: 'service-and-interface-share-no-code',
      severity: 'error',
      comment: 'The development service stands in for a service built elsewhere; the interface talks to it only over the network. '
        + 'The one exception is the pure plugin manifest check, which the service runs on its catalogue exactly as clients do.',
      from: { path: '^service/' },
      to: { path: '^ui/', pathNot: '^ui/plugins/manifest\\.ts$' },
    },
    {
      name: 'interface-and-service-share-no-code',
      severity: 'error',
      from: { path: '^ui/' },
      to: { path: '^service/' },
    },
    {
      name: 'service-handlers-and-routes-import-no-registrar',
      severity: 'error',
      comment: 'Route and handler files import the shared context, never the app or the hub that registers them.',
      from: { path: '^service/src/(http|realtime)/', pathNot: '^service/src/(http/app|realtime/hub)\\.ts$' },
      to: { path: '^service/src/(http/app|realtime/hub)\\.ts$' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)(node_modules|dist)/' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
  },
};
