import { Ajv, type JSONSchemaType, type ValidateFunction } from 'ajv';
import type { Socket } from 'socket.io';

const ajv = new Ajv({ allErrors: false, coerceTypes: false, removeAdditional: false, strict: false });

export type Ack = (answer: Record<string, unknown>) => void;

export interface Logger {
  debug(obj: object, msg?: string): void;
  info(obj: object, msg?: string): void;
  warn(obj: object, msg?: string): void;
  error(obj: object, msg?: string): void;
}

/** A refusal that reaches the client as the acknowledgement's `error`. */
export class Refusal extends Error {
  constructor(public code: string) {
    super(code);
  }
}

// Ajv keeps every schema it compiles, so schemas must be module-level constants: one built per
// connection would be compiled, and kept, once per connection.
const validators = new WeakMap<object, ValidateFunction>();
let compiled = 0;

function validatorFor(schema: object): ValidateFunction {
  let v = validators.get(schema);
  if (!v) {
    v = ajv.compile(schema);
    validators.set(schema, v);
    compiled += 1;
  }
  return v;
}

/** How many payload schemas have been compiled since the process started. */
export function compiledSchemaCount(): number {
  return compiled;
}

/**
 * Registers a handler whose payload is checked against a schema first. A malformed payload, a
 * refusal or an unexpected failure answers `{ error }` when the sender asked for an answer, and
 * never escapes to crash the process.
 */
export function handle<T>(
  socket: Socket,
  log: Logger,
  event: string,
  schema: JSONSchemaType<T> | object,
  fn: (payload: T) => Promise<Record<string, unknown> | void> | Record<string, unknown> | void,
): void {
  const validate = validatorFor(schema);
  socket.on(event, async (...args: unknown[]) => {
    const last = args[args.length - 1];
    const ack: Ack | undefined = typeof last === 'function' ? (last as Ack) : undefined;
    const payload = args[0];
    const answer = (a: Record<string, unknown>) => {
      if (!ack) return;
      try {
        ack(a);
      } catch {
        // Nothing to do if the client's callback cannot be answered.
      }
    };
    if (args.length === 0 || (ack && args.length === 1) || !validate(payload)) {
      log.debug({ event, socket: socket.id }, 'malformed payload');
      return answer({ error: 'invalid_payload' });
    }
    try {
      const result = await fn(payload as T);
      answer(result ?? { ok: true });
    } catch (err) {
      if (err instanceof Refusal) return answer({ error: err.code });
      log.error({ event, err }, 'realtime handler failed');
      answer({ error: 'internal_error' });
    }
  });
}

export const idSchema = { type: 'string', minLength: 1, maxLength: 64 } as const;

/** A `before` cursor: a message's `createdAt`. */
export function parseBefore(before: string | null | undefined): number | undefined {
  if (before === undefined || before === null) return undefined;
  const ms = Date.parse(before);
  if (Number.isNaN(ms)) throw new Refusal('La fecha de "before" no es válida');
  return ms;
}
