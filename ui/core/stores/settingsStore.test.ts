import { beforeEach, describe, expect, it, vi } from 'vitest';
import { migrateSettings, settingsDefaults, SETTINGS_KEY } from './settingsStore';

async function freshStore(saved?: unknown) {
  localStorage.clear();
  if (saved !== undefined) localStorage.setItem(SETTINGS_KEY, typeof saved === 'string' ? saved : JSON.stringify(saved));
  vi.resetModules();
  return (await import('./settingsStore')).useSettingsStore;
}

const savedRecord = () => JSON.parse(localStorage.getItem(SETTINGS_KEY)!);

// Fields that older releases wrote and that were dropped later, with the last version that had them.
const obsolete: [string, unknown, number][] = [
  ['watermarkEnabled', true, 2],
  ['chatBackgroundEnabled', true, 7],
  ['nsEngine', 'rnnoise', 15],
  ['noiseSuppressorEnabled', true, 15],
  ['advancedAudioProcessing', false, 15],
];

beforeEach(() => localStorage.clear());

describe('settings migration', () => {
  it.each(Array.from({ length: 18 }, (_, v) => v))('a version-%i record ends in the shape of version 18', async (v) => {
    const state: Record<string, unknown> = { inputGain: 0.5 };
    for (const [name, value, last] of obsolete) if (v <= last) state[name] = value;
    const store = await freshStore({ state, version: v });
    const s = store.getState();
    const values = Object.fromEntries(Object.entries(s).filter(([, x]) => typeof x !== 'function'));
    expect(Object.keys(values).sort()).toEqual(Object.keys(settingsDefaults).sort());
    for (const [k, def] of Object.entries(settingsDefaults)) {
      if (def !== null) expect(typeof values[k], k).toBe(typeof def);
    }
    expect(values.inputGain).toBe(0.5);
    // Written back at once as version 18.
    expect(savedRecord().version).toBe(18);
    expect(Object.keys(savedRecord().state).sort()).toEqual(Object.keys(settingsDefaults).sort());
  });

  it.each([
    ['v16 keeps an inputGain above 1', 16, { inputGain: 1.5 }, { inputGain: 1.5 }],
    ['v14 caps an inputGain above 1', 14, { inputGain: 1.5 }, { inputGain: 1 }],
    ['v3 without canvas fields gets the default picture', 3, {}, { canvasBackgroundUrl: '/zefra-canvas-default.jpg', canvasBackgroundDim: 35 }],
    ['v10 keeps a removed background', 10, { canvasBackgroundUrl: null }, { canvasBackgroundUrl: null }],
    ['v8 turns a null background into the default', 8, { canvasBackgroundUrl: null }, { canvasBackgroundUrl: '/zefra-canvas-default.jpg' }],
    ['v0 forces the noise gate on', 0, { noiseGateEnabled: false }, { noiseGateEnabled: true }],
    ['v1 keeps the noise gate choice', 1, { noiseGateEnabled: false }, { noiseGateEnabled: false }],
    ['v4 fills empty overlay fields', 4, { overlayMode: '', overlayToggleShortcut: '', overlayOpacity: '0.5' }, { overlayMode: 'all', overlayToggleShortcut: 'CommandOrControl+Shift+O', overlayOpacity: 0.85 }],
    ['v7 resets unknown chat values', 7, { chatDensity: 'dense', chatTimeMode: 'sometimes', chatFontSize: 'big' }, { chatDensity: 'comfortable', chatTimeMode: 'always', chatFontSize: 14 }],
    ['v7 keeps valid chat values', 7, { chatDensity: 'compact', chatTimeMode: 'never', chatFontSize: 18 }, { chatDensity: 'compact', chatTimeMode: 'never', chatFontSize: 18 }],
    ['v11 fills module opacity', 11, { moduleOpacity: null }, { moduleOpacity: 75 }],
    ['v16 fills afk fields but keeps valid ones', 16, { afkEnabled: false, afkMinutes: 'x' }, { afkEnabled: false, afkMinutes: 10 }],
    ['v17 gets the frame capture', 17, {}, { captureEngine: 'frames' }],
    ['v17 replaces an unknown capture engine', 17, { captureEngine: 'wasm' }, { captureEngine: 'frames' }],
    ['v17 keeps the worklet capture', 17, { captureEngine: 'worklet' }, { captureEngine: 'worklet' }],
  ])('%s', async (_label, version, state, expected) => {
    const store = await freshStore({ state, version });
    expect(store.getState()).toMatchObject(expected);
  });

  it('runs the steps that set and then drop the suppressor engine', () => {
    const steps: unknown[] = [];
    const t = new Proxy({} as Record<string, unknown>, {
      set(target, key, value) {
        if (key === 'nsEngine') steps.push(value);
        target[key as string] = value;
        return true;
      },
    });
    migrateSettings(t, 0);
    expect(steps).toEqual(['rnnoise', 'deepfilter3']);
    expect('nsEngine' in t).toBe(false);
  });

  it('takes a record without a numeric version unmigrated and does not rewrite it', async () => {
    const raw = JSON.stringify({ state: { inputGain: 1.5, watermarkEnabled: true, chatFontSize: 30 } });
    const store = await freshStore(raw);
    expect(store.getState()).toMatchObject({ inputGain: 1.5, watermarkEnabled: true, chatFontSize: 30, afkMinutes: 10 });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(raw);
  });

  it('takes a version-18 record as it stands (no load-time clamping)', async () => {
    const store = await freshStore({ state: { moduleOpacity: 5, gridSize: 500, canvasBackgroundUrl: null }, version: 18 });
    expect(store.getState()).toMatchObject({ moduleOpacity: 5, gridSize: 500, canvasBackgroundUrl: null });
  });

  it.each(['{not json', '"text"', 'null', JSON.stringify({ version: 3 })])('falls back to defaults on unreadable data %s', async (raw) => {
    const store = await freshStore(raw);
    expect(store.getState().chatFontSize).toBe(14);
    expect(store.getState().canvasBackgroundUrl).toBe('/zefra-canvas-default.jpg');
    store.getState().setChatFontSize(12);
    expect(savedRecord()).toMatchObject({ version: 18, state: { chatFontSize: 12 } });
  });
});

describe('settings setters', () => {
  it.each([
    ['setChatFontSize', 25, 'chatFontSize', 20],
    ['setChatFontSize', 12.6, 'chatFontSize', 13],
    ['setAfkMinutes', 0, 'afkMinutes', 1],
    ['setAfkMinutes', 500, 'afkMinutes', 120],
    ['setModuleOpacity', 12.6, 'moduleOpacity', 30],
    ['setModuleOpacity', 95.4, 'moduleOpacity', 95],
    ['setOverlayOpacity', 0.1, 'overlayOpacity', 0.2],
    ['setGridSize', 5, 'gridSize', 10],
    ['setGridSize', 90, 'gridSize', 80],
    ['setInputGain', 1.7, 'inputGain', 1],
    ['setInputGain', -1, 'inputGain', 0],
    ['setCanvasBackgroundDim', 99, 'canvasBackgroundDim', 80],
    ['setPttQslVolume', 2, 'pttQslVolume', 1],
    ['setOutputVolume', 3, 'outputVolume', 3],
    ['setNoiseGateThreshold', -90, 'noiseGateThreshold', -90],
  ])('%s(%s) stores %s = %s and saves version 18', async (setter, input, field, stored) => {
    const store = await freshStore();
    (store.getState() as unknown as Record<string, (v: number) => void>)[setter](input);
    expect((store.getState() as unknown as Record<string, number>)[field]).toBe(stored);
    expect(savedRecord()).toMatchObject({ version: 18, state: { [field]: stored } });
  });

  it('saves the whole record without functions at every change', async () => {
    const store = await freshStore();
    store.getState().setChatDensity('compact');
    store.getState().setAudioInputId('mic-2');
    const saved = savedRecord();
    expect(saved.state).toEqual({ ...settingsDefaults, chatDensity: 'compact', audioInputId: 'mic-2' });
  });
});
