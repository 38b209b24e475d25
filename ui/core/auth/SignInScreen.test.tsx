import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SignInScreen } from './SignInScreen';
import { useAuthStore } from '../stores/authStore';
import { mount, type Mounted } from '../testing/mount';

let view: Mounted;
let host: HTMLDivElement;
let polls: string[];
let answer: () => Promise<Response>;
let opened: unknown[][];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useAuthStore.setState({ token: null, user: null });
  polls = [];
  opened = [];
  answer = async () => new Response('{"status":"pending"}', { status: 200 });
  vi.stubGlobal('fetch', async (url: string) => {
    polls.push(url);
    return answer();
  });
  vi.spyOn(window, 'open').mockImplementation((...args: unknown[]) => {
    opened.push(args);
    return null;
  });
  view = mount(<SignInScreen />);
  host = view.host;
});

afterEach(() => {
  view.unmount();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const button = () => host.querySelector('button')!;
const tick = async (ms: number) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

describe('Google sign-in screen', () => {
  it('opens one named window and ignores a second click while waiting', async () => {
    act(() => button().click());
    act(() => button().click());
    expect(opened).toHaveLength(1);
    const [url, name, features] = opened[0] as string[];
    expect(url).toMatch(/\/api\/auth\/google\/start\?session_id=[0-9a-f-]{36}$/);
    expect(name).toBe('zefra-google-auth');
    expect(features).toBe('width=520,height=620,left=200,top=100');
    expect(button().textContent).toContain('Esperando...');
    expect(button().disabled).toBe(true);
  });

  it('polls every 2 s with the same session id, ignores failures and signs in on "done"', async () => {
    act(() => button().click());
    const sessionId = (opened[0][0] as string).split('session_id=')[1];
    await tick(1999);
    expect(polls).toHaveLength(0);
    answer = async () => {
      throw new TypeError('network down');
    };
    await tick(1);
    answer = async () => new Response('<html>', { status: 502 });
    await tick(2000);
    expect(polls).toHaveLength(2);
    expect(polls.every((p) => p.endsWith(`/api/auth/google/poll?session_id=${sessionId}`))).toBe(true);
    answer = async () => new Response(JSON.stringify({ status: 'done', token: 'tok', user: { id: 'u', username: 'ana', avatarUrl: null } }));
    await tick(2000);
    expect(useAuthStore.getState().token).toBe('tok');
    await tick(10000);
    expect(polls).toHaveLength(3);
  });

  it('gives up after five minutes with the time-out message and can start again', async () => {
    act(() => button().click());
    await tick(5 * 60 * 1000);
    const count = polls.length;
    expect(host.querySelector('.err')?.textContent).toBe('Tiempo agotado. Inténtalo de nuevo.');
    expect(button().disabled).toBe(false);
    await tick(10000);
    expect(polls).toHaveLength(count);
    act(() => button().click());
    expect(opened).toHaveLength(2);
    expect(host.querySelector('.err')).toBeNull();
  });

  describe('with the sign-in page open', () => {
    let page: { closed: boolean; close: ReturnType<typeof vi.fn> };
    beforeEach(() => {
      page = { closed: false, close: vi.fn(() => (page.closed = true)) };
      vi.mocked(window.open).mockImplementation((...args: unknown[]) => {
        opened.push(args);
        return page as unknown as Window;
      });
    });

    it('ends the wait when the page is closed unfinished, and can start again', async () => {
      act(() => button().click());
      await tick(500);
      expect(button().disabled).toBe(true);
      page.closed = true;
      await tick(500);
      expect(polls).toHaveLength(1); // the last look before giving up
      expect(button().disabled).toBe(false);
      expect(button().textContent).toContain('Continuar con Google');
      await tick(10000);
      expect(polls).toHaveLength(1);
      act(() => button().click());
      expect(opened).toHaveLength(2);
    });

    it('signs in when the page was closed right after finishing', async () => {
      answer = async () => new Response(JSON.stringify({ status: 'done', token: 'tok', user: { id: 'u', username: 'ana', avatarUrl: null } }));
      act(() => button().click());
      page.closed = true;
      await tick(500);
      expect(useAuthStore.getState().token).toBe('tok');
    });

    it('closes the page once signed in', async () => {
      answer = async () => new Response(JSON.stringify({ status: 'done', token: 'tok', user: { id: 'u', username: 'ana', avatarUrl: null } }));
      act(() => button().click());
      await tick(2000);
      expect(useAuthStore.getState().token).toBe('tok');
      expect(page.close).toHaveBeenCalledTimes(1);
    });
  });
});
