// The chat window's input and what it asks of the service: typing notices, one send at a time
// with its time-out, keeping a message nobody took, and deleting.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { confirmInApp } from '../../core/ui/confirm';
import { GUARD_MS, useChatStore, type ChatMessage, type ChatTarget } from './chatStore';
import { OwnTyping } from './ownTyping';

export const TIMEOUT_TEXT = 'Timeout — el mensaje puede no haberse entregado';
export const DELETE_FAILED_TEXT = 'No se pudo borrar el mensaje';

export interface ChatCompose {
  text: string;
  /** The input changed: keeps the text and tells the others the user is typing. */
  change(value: string): void;
  /** The input lost focus: no longer typing. */
  blur(): void;
  sending: boolean;
  /** The last send or delete failure, for the window to show. */
  error: string | null;
  send(): Promise<void>;
  remove(m: ChatMessage): Promise<void>;
}

export function useChatSend(target: ChatTarget): ChatCompose {
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // One send at a time; a newer number makes older answers and guards stale.
  const [attempt] = useState(() => ({ n: 0 }));
  const typing = useMemo(() => new OwnTyping((on) => useChatStore.getState().sendTyping(target, on)), [target]);

  useEffect(
    () => () => {
      typing.stop();
      // Answers and guards of the scope left behind no longer count.
      attempt.n++;
      setSending(false);
      setError(null);
    },
    [typing, attempt],
  );

  const send = async () => {
    const content = text.trim();
    if (!content || sending) return;
    const mine = ++attempt.n;
    setSending(true);
    setError(null);
    const guard = setTimeout(() => {
      if (attempt.n !== mine) return;
      attempt.n++;
      setSending(false);
      setError(TIMEOUT_TEXT);
    }, GUARD_MS);
    typing.stop();
    const answer = await useChatStore.getState().send(target, content);
    clearTimeout(guard);
    if (attempt.n !== mine) return;
    setSending(false);
    if (!answer) {
      // No connection: the message waits in the list, marked, for the user to retry or discard.
      useChatStore.getState().keepUnsent(target, content);
      setText('');
      return;
    }
    if (answer.error) setError(answer.error);
    else setText('');
  };

  const remove = useCallback(async (m: ChatMessage) => {
    if (!(await confirmInApp('¿Eliminar este mensaje?', 'Eliminar'))) return;
    setError(null);
    const answer = await useChatStore.getState().deleteMessage(m.id);
    if (!answer) setError(DELETE_FAILED_TEXT);
    else if (answer.error) setError(`${DELETE_FAILED_TEXT}: ${answer.error}`);
  }, []);

  const change = (value: string) => {
    setText(value);
    typing.change(value);
  };
  const blur = () => typing.stop();

  return { text, change, blur, sending, error, send, remove };
}
