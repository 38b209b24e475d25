import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { renderHook } from '../../core/testing/hook';
import { playTestTone } from '../playback/route-to-device';
import { useTestTone } from './use-test-tone';

vi.mock('../playback/route-to-device', () => ({ playTestTone: vi.fn() }));
const tone = vi.mocked(playTestTone);

beforeEach(() => {
  tone.mockReset();
  useSettingsStore.setState({ audioOutputId: 'hdmi' });
});

it.each([
  ['ends', (done: { resolve(): void; reject(e: Error): void }) => done.resolve()],
  ['fails', (done: { resolve(): void; reject(e: Error): void }) => done.reject(new Error('no device'))],
])('testing while the tone plays on the chosen output, and not once it %s', async (_l, finish) => {
  let done!: { resolve(): void; reject(e: Error): void };
  tone.mockImplementation(() => new Promise<void>((resolve, reject) => (done = { resolve, reject })));
  const hook = renderHook(() => useTestTone());
  let played!: Promise<void>;
  act(() => void (played = hook.result.test().catch(() => {})));
  expect(tone).toHaveBeenCalledWith('hdmi');
  expect(hook.result.testing).toBe(true);
  await act(async () => {
    finish(done);
    await played;
  });
  expect(hook.result.testing).toBe(false);
});
