// The example plugins in the repository's plugins/ folder: their manifests pass the same check
// the service runs at start, and their pages speak the Bridge as PluginBridge answers it.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/client';
import { PluginBridge } from './bridge/PluginBridge';
import type { BridgeDeps } from './bridge/methods';
import { MANIFEST_FILE, validateManifest, type PluginManifest } from './manifest';
import { fakeDeps } from './testing/fakeBridge';

const ROOT = resolve(__dirname, '../../plugins');

function folders(): { id: string; version: string; dir: string }[] {
  return readdirSync(ROOT, { withFileTypes: true })
    .filter((e) => e.isDirectory() && !e.name.startsWith('.'))
    .flatMap((id) =>
      readdirSync(join(ROOT, id.name), { withFileTypes: true })
        .filter((v) => v.isDirectory())
        .map((v) => ({ id: id.name, version: v.name, dir: join(ROOT, id.name, v.name) })),
    );
}

function manifestIn(dir: string): PluginManifest {
  const checked = validateManifest(JSON.parse(readFileSync(join(dir, MANIFEST_FILE), 'utf8')));
  if (!checked.ok) throw new Error(checked.problems.join('\n'));
  return checked.manifest;
}

describe('the example plugins', () => {
  it('are the crew roster and the operation timer', () => {
    expect(folders().map((f) => `${f.id}/${f.version}`)).toEqual(expect.arrayContaining(['tech.zefra.crew-roster/1.0.0', 'tech.zefra.op-timer/1.0.0']));
  });

  it.each(folders().map((f) => [`${f.id}/${f.version}`, f] as const))('%s has a valid manifest matching its folder, with its files', (_name, f) => {
    const checked = validateManifest(JSON.parse(readFileSync(join(f.dir, MANIFEST_FILE), 'utf8')));
    expect(checked.ok ? [] : checked.problems).toEqual([]);
    const manifest = manifestIn(f.dir);
    expect([manifest.id, manifest.version]).toEqual([f.id, f.version]);
    expect(existsSync(join(f.dir, manifest.entry))).toBe(true);
    if (manifest.icon) expect(existsSync(join(f.dir, manifest.icon))).toBe(true);
  });

  it('declare what they use', () => {
    expect(manifestIn(join(ROOT, 'tech.zefra.crew-roster/1.0.0')).permissions.sort()).toEqual(['members:read', 'storage']);
    expect(manifestIn(join(ROOT, 'tech.zefra.op-timer/1.0.0')).permissions).toEqual(['storage']);
  });
});

// A plugin page in a same-document frame, wired to a PluginBridge as the sandboxed frame would be:
// what the page posts to its parent reaches the bridge with the frame as source, and what the
// bridge posts arrives in the page from its parent.
function runPlugin(folder: string, deps: BridgeDeps) {
  const dir = join(ROOT, folder);
  const manifest = manifestIn(dir);
  const iframe = document.createElement('iframe');
  document.body.appendChild(iframe);
  const frameWindow = iframe.contentWindow as Window & typeof globalThis;
  const html = readFileSync(join(dir, manifest.entry), 'utf8');
  const body = html.slice(html.indexOf('<body>') + 6, html.indexOf('</body>')).replace(/<script[^>]*><\/script>/g, '');
  frameWindow.document.body.innerHTML = body;
  const copy = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
  // The frame's window as the bridge sees it: what it posts there lands in the page.
  const toFrame = {
    postMessage: (data: unknown) =>
      setTimeout(() => {
        const event = new frameWindow.MessageEvent('message', { data: copy(data) });
        Object.defineProperty(event, 'source', { value: parent });
        frameWindow.dispatchEvent(event);
      }, 0),
  } as unknown as Window;
  const parent = {
    postMessage: (data: unknown) => setTimeout(() => bridge.receive({ source: toFrame, data: copy(data) } as MessageEvent), 0),
  };
  Object.defineProperty(frameWindow, 'parent', { configurable: true, value: parent });
  const onReady = vi.fn();
  const bridge = new PluginBridge({ manifest, channelId: 'c1', getWindow: () => toFrame, onReady, deps });
  for (const src of [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1])) frameWindow.eval(readFileSync(join(dir, src), 'utf8'));
  const doc = frameWindow.document;
  return { doc, onReady, iframe, frameWindow };
}

const until = (check: () => boolean) => vi.waitFor(() => expect(check()).toBe(true), { timeout: 3000, interval: 10 });

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the crew roster page', () => {
  it('lists the members with their saved posts, saves a change and tells so', async () => {
    const { deps, toasts } = fakeDeps();
    vi.mocked(deps.service.members).mockResolvedValue([
      { id: 'u2', username: 'Bea', avatarUrl: null, role: 'member' },
      { id: 'u1', username: 'Ana', avatarUrl: null, role: 'owner' },
    ]);
    vi.mocked(deps.service.dataGet).mockResolvedValue({ value: { u1: 'Piloto', gone: 'Artillero' } });
    const { doc, onReady } = runPlugin('tech.zefra.crew-roster/1.0.0', deps);
    await until(() => doc.querySelectorAll('li[data-user]').length === 2);
    expect(onReady).toHaveBeenCalled();
    expect(deps.service.dataGet).toHaveBeenCalledWith('c1', 'tech.zefra.crew-roster', 'assignments', 'tok');
    const inputs = [...doc.querySelectorAll<HTMLInputElement>('input[data-user]')];
    expect(inputs.map((i) => [i.getAttribute('data-user'), i.value])).toEqual([
      ['u1', 'Piloto'],
      ['u2', ''],
    ]);
    const save = doc.getElementById('save') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    inputs[1].value = 'Artillero';
    inputs[1].dispatchEvent(new doc.defaultView!.Event('input'));
    expect(save.disabled).toBe(false);
    expect(doc.getElementById('summary')?.textContent).toContain('cambios sin guardar');
    save.click();
    await until(() => toasts.length === 1);
    expect(deps.service.dataPut).toHaveBeenCalledWith('c1', 'tech.zefra.crew-roster', 'assignments', { u1: 'Piloto', u2: 'Artillero' }, 'tok');
    expect(toasts).toEqual([{ message: 'Tripulación guardada: 2 puestos asignados', source: 'Tripulación' }]);
    await until(() => save.disabled);
  });

  it('shows a refusal of the save and keeps the change', async () => {
    const { deps } = fakeDeps();
    vi.mocked(deps.service.members).mockResolvedValue([{ id: 'u1', username: 'Ana', avatarUrl: null, role: 'owner' }]);
    vi.mocked(deps.service.dataPut).mockRejectedValue(new ApiError('Cuota de storage superada (1000 KB por plugin por servidor)', 413));
    const { doc } = runPlugin('tech.zefra.crew-roster/1.0.0', deps);
    await until(() => doc.querySelectorAll('li[data-user]').length === 1);
    const input = doc.querySelector<HTMLInputElement>('input[data-user]')!;
    input.value = 'Piloto';
    input.dispatchEvent(new doc.defaultView!.Event('input'));
    (doc.getElementById('save') as HTMLButtonElement).click();
    await until(() => !(doc.getElementById('error') as HTMLElement).hidden);
    expect(doc.getElementById('error')?.textContent).toBe('No se pudo guardar: Cuota de storage superada (1000 KB por plugin por servidor)');
    expect((doc.getElementById('save') as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('the operation timer page', () => {
  it('takes its colours from the context, keeps countdowns in storage and tells when one ends', async () => {
    const stored: { value: unknown } = { value: null };
    const { deps, toasts } = fakeDeps({
      context: (c) => ({ serverId: c, member: { id: 'u1', username: 'ana', role: 'admin' }, theme: { '--zefra-accent': 'rgb(1, 2, 3)', '--zefra-card-bg': '#111' }, locale: 'es' }),
    });
    vi.mocked(deps.service.dataGet).mockImplementation(async () => ({ value: stored.value }));
    vi.mocked(deps.service.dataPut).mockImplementation(async (_c, _p, _k, value) => {
      stored.value = value;
    });
    const first = runPlugin('tech.zefra.op-timer/1.0.0', deps);
    await until(() => first.onReady.mock.calls.length === 1 && !!first.doc.getElementById('empty') && !first.doc.getElementById('empty')!.hidden);
    expect(first.doc.documentElement.style.getPropertyValue('--zefra-accent')).toBe('rgb(1, 2, 3)');
    (first.doc.getElementById('name') as HTMLInputElement).value = 'Salto a Pyro';
    (first.doc.getElementById('minutes') as HTMLInputElement).value = '0';
    (first.doc.getElementById('seconds') as HTMLInputElement).value = '1';
    first.doc.getElementById('new')!.dispatchEvent(new first.doc.defaultView!.Event('submit', { cancelable: true }));
    await until(() => Array.isArray(stored.value) && (stored.value as unknown[]).length === 1);
    expect(stored.value).toEqual([expect.objectContaining({ name: 'Salto a Pyro', durationMs: 1000, endsAt: expect.any(Number) })]);
    expect(first.doc.querySelector('.timer-name')?.textContent).toBe('Salto a Pyro');

    // A reload of the page finds the countdown where it was.
    const second = runPlugin('tech.zefra.op-timer/1.0.0', deps);
    await until(() => second.doc.querySelector('.timer-name')?.textContent === 'Salto a Pyro');

    await until(() => toasts.length >= 1);
    expect(toasts[0]).toEqual({ message: '⏱ Terminó «Salto a Pyro»', source: 'Temporizador de operación' });
    await until(() => first.doc.querySelector('.timer-left')?.textContent === 'Terminado');
  });

  it('refuses a countdown without a name or duration', async () => {
    const { deps } = fakeDeps();
    const { doc } = runPlugin('tech.zefra.op-timer/1.0.0', deps);
    await until(() => !doc.getElementById('empty')!.hidden);
    (doc.getElementById('name') as HTMLInputElement).value = 'Nada';
    (doc.getElementById('minutes') as HTMLInputElement).value = '0';
    (doc.getElementById('seconds') as HTMLInputElement).value = '0';
    doc.getElementById('new')!.dispatchEvent(new doc.defaultView!.Event('submit', { cancelable: true }));
    expect(doc.getElementById('error')?.textContent).toBe('La duración tiene que ser mayor que cero.');
    expect(deps.service.dataPut).not.toHaveBeenCalled();
  });
});
