import type { FastifyInstance, FastifyReply } from 'fastify';
import { hashPassword, verifyPassword } from '../auth.js';
import { listensBeyondLoopback } from '../config.js';
import { clientAddressKey } from '../domain/client-address.js';
import { TOO_MANY_FAILURES, TOO_MANY_SIGNUPS } from '../domain/sign-in-limits.js';
import { checkPassword, checkSessionId, checkUsername } from '../domain/validation.js';
import { publicUser } from '../store/users.js';
import type { HttpDeps } from './context.js';

const escapeHtml = (s: string) =>
  s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);

function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font-family:system-ui,sans-serif;background:#18181b;color:#e4e4e7;display:flex;justify-content:center;padding:32px}
main{max-width:420px;width:100%}
.dev{background:#facc15;color:#18181b;font-weight:700;padding:8px 12px;border-radius:6px;text-align:center}
label{display:block;margin-top:16px}input{width:100%;box-sizing:border-box;padding:8px;margin-top:4px;border-radius:4px;border:1px solid #52525b;background:#27272a;color:#e4e4e7}
button{margin-top:20px;width:100%;padding:10px;border:0;border-radius:6px;background:#5865f2;color:white;font-size:16px}
.err{color:#f87171}.hint{color:#a1a1aa;font-size:13px}
</style></head><body><main>
<p class="dev">SERVICIO DE DESARROLLO — no es Google</p>
${body}
</main></body></html>`;
}

function signInForm(sessionId: string, passwordRequired: boolean, error?: string, username = ''): string {
  const hint = passwordRequired
    ? `Este servicio reemplaza el inicio de sesión con Google y está abierto a la red: toda cuenta necesita
contraseña. Si el nombre no existe, se crea la cuenta con la contraseña que escribas (al menos 8 caracteres).`
    : `Este servicio local reemplaza el inicio de sesión con Google. Escribí un nombre de usuario:
si no existe, se crea la cuenta.`;
  const passwordLabel = passwordRequired
    ? 'Contraseña<input name="password" type="password" autocomplete="current-password" required>'
    : 'Contraseña <span class="hint">(solo para cuentas creadas con contraseña)</span><input name="password" type="password" autocomplete="current-password">';
  return page('Inicio de sesión de desarrollo', `
<h1>Inicio de sesión de desarrollo</h1>
<p class="hint">${hint}</p>
${error ? `<p class="err">${escapeHtml(error)}</p>` : ''}
<form method="post" action="/api/auth/google/complete">
<input type="hidden" name="session_id" value="${escapeHtml(sessionId)}">
<label>Nombre de usuario<input name="username" autocomplete="username" minlength="3" maxlength="32" required autofocus value="${escapeHtml(username)}"></label>
<label>${passwordLabel}</label>
<button type="submit">Entrar</button>
</form>`);
}

const PAGE_HEADERS = {
  'content-type': 'text/html; charset=utf-8',
  'content-security-policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'",
  'cache-control': 'no-store',
  'x-content-type-options': 'nosniff',
};

export const NO_PASSWORD_ON_NETWORK =
  'Esta cuenta no tiene contraseña y el servicio está abierto a la red: no se puede entrar solo con el nombre';

export async function googleBrokerRoutes(app: FastifyInstance, deps: HttpDeps) {
  const sessions = deps.googleSessions;
  const limits = deps.signInLimits;
  // Reachable from other computers, a name alone would hand any account to whoever types it.
  const passwordRequired = listensBeyondLoopback(deps.config.host);
  app.log.info({ host: deps.config.host, passwordRequired }, passwordRequired
    ? 'development sign-in broker: every account needs its password (listening beyond loopback)'
    : 'development sign-in broker: accounts without a password sign in by name (loopback only)');
  const refused = (reply: FastifyReply, status: number, html: string, retryAfterMs?: number) => {
    reply.code(status).headers(PAGE_HEADERS);
    if (retryAfterMs !== undefined) reply.header('retry-after', String(Math.max(1, Math.ceil(retryAfterMs / 1000))));
    return reply.send(html);
  };
  const sessionQuery = {
    type: 'object',
    required: ['session_id'],
    properties: { session_id: { type: 'string', maxLength: 256 } },
  } as const;

  app.get<{ Querystring: { session_id: string } }>('/api/auth/google/start', { schema: { querystring: sessionQuery } }, async (req, reply) => {
    const id = checkSessionId(req.query.session_id);
    if (!id.ok) return reply.code(400).headers(PAGE_HEADERS).send(page('Error', `<p class="err">${escapeHtml(id.error)}</p>`));
    if (!sessions.open(id.value, req.ip)) {
      return reply.code(429).headers(PAGE_HEADERS).send(page('Error', '<p class="err">Demasiados inicios de sesión pendientes; probá en unos minutos.</p>'));
    }
    return reply.headers(PAGE_HEADERS).send(signInForm(id.value, passwordRequired));
  });

  app.post<{ Body: { session_id?: string; username?: string; password?: string } }>('/api/auth/google/complete', {
    schema: {
      body: {
        type: 'object',
        properties: {
          session_id: { type: 'string', maxLength: 256 },
          username: { type: 'string', maxLength: 256 },
          password: { type: 'string', maxLength: 1024 },
        },
      },
    },
  }, async (req, reply) => {
    const id = checkSessionId(req.body.session_id);
    if (!id.ok || !sessions.isOpen(id.value)) {
      return reply.code(400).headers(PAGE_HEADERS).send(page('Error',
        '<p class="err">La sesión de inicio no existe o expiró. Volvé a intentarlo desde la aplicación.</p>'));
    }
    const name = checkUsername(req.body.username ?? '');
    const form = (error: string, username = name.ok ? name.value : req.body.username) =>
      signInForm(id.value, passwordRequired, error, username);
    if (!name.ok) return refused(reply, 400, form(name.error));
    const address = clientAddressKey(req.ip);
    const password = req.body.password ?? '';
    let user = deps.users.byName(name.value);
    if (user?.password_hash) {
      // Accounts made with a password are not handed out by name alone.
      const wait = limits.attempt(address, name.value);
      if (wait) return refused(reply, 429, form(TOO_MANY_FAILURES(wait)), wait);
      if (!(await verifyPassword(password, user.password_hash))) {
        return refused(reply, 401, form('Contraseña incorrecta para esa cuenta'));
      }
      limits.succeeded(address, name.value);
    } else if (user && passwordRequired) {
      return refused(reply, 401, form(NO_PASSWORD_ON_NETWORK));
    }
    if (!user) {
      let hash: string | null = null;
      if (passwordRequired) {
        const checked = checkPassword(password);
        if (!checked.ok) return refused(reply, 400, form(checked.error));
      }
      const wait = limits.signup(address);
      if (wait) return refused(reply, 429, form(TOO_MANY_SIGNUPS(wait)), wait);
      if (passwordRequired) {
        hash = await hashPassword(password);
        // Another sign-in may have taken the name during the slow hash.
        if (deps.users.byName(name.value)) return refused(reply, 409, form('Ese nombre de usuario ya existe'));
      }
      user = deps.users.create(name.value, hash);
    }
    const token = deps.users.issueToken(user.id);
    if (!sessions.complete(id.value, token, publicUser(user))) {
      deps.users.revokeToken(token);
      return reply.code(400).headers(PAGE_HEADERS).send(page('Error', '<p class="err">La sesión de inicio expiró.</p>'));
    }
    req.log.info({ userId: user.id }, 'development sign-in completed');
    return reply.headers(PAGE_HEADERS).send(page('Listo', `<h1>Listo, ${escapeHtml(user.username)}</h1>
<p>Ya podés cerrar esta ventana y volver a Zefra DoZA.</p>`));
  });

  app.get<{ Querystring: { session_id: string } }>('/api/auth/google/poll', { schema: { querystring: sessionQuery } }, async (req, reply) => {
    const id = checkSessionId(req.query.session_id);
    if (!id.ok) return reply.code(400).send({ error: id.error });
    return sessions.poll(id.value);
  });
}
