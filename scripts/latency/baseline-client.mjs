// The plain path the program is compared with: mediasoup-client straight from the microphone to the
// SFU, and the received track straight to an audio element. No capture graph, no mixer.
// Parameters come in the fragment: api, token, room, role (talker | listener).
import { Device } from 'mediasoup-client';
import { io } from 'socket.io-client';

const q = new URLSearchParams(location.hash.slice(1));
const role = q.get('role');
const roomId = q.get('room');
const status = (s) => {
  window.__baseline = s;
  document.body.dataset.baseline = s;
};

const socket = io(q.get('api'), { path: '/socket.io', auth: { token: q.get('token') }, transports: ['websocket'] });
const request = (event, payload) =>
  new Promise((resolve, reject) =>
    socket.emit(event, payload, (a) => (a && a.error ? reject(new Error(`${event}: ${a.error}`)) : resolve(a))),
  );

async function transport(device, direction) {
  const ack = await request('transport:create', { roomId, direction });
  const t = direction === 'send' ? device.createSendTransport(ack) : device.createRecvTransport(ack);
  t.on('connect', ({ dtlsParameters }, ok, fail) => request('transport:connect', { transportId: t.id, dtlsParameters }).then(() => ok(), fail));
  t.on('produce', ({ kind, rtpParameters }, ok, fail) =>
    request('transport:produce', { transportId: t.id, kind, rtpParameters, roomId }).then((a) => ok({ id: a.id }), fail),
  );
  return t;
}

async function start() {
  status('joining');
  const joined = await request('room:join', { roomId });
  const device = new Device();
  await device.load({ routerRtpCapabilities: joined.rtpCapabilities });
  if (role === 'talker') {
    const stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      video: false,
    });
    const send = await transport(device, 'send');
    await send.produce({ track: stream.getAudioTracks()[0] });
    status('sending');
    return;
  }
  const recv = await transport(device, 'recv');
  const consume = async (producerId) => {
    const c = await request('transport:consume', { transportId: recv.id, producerId, rtpCapabilities: device.rtpCapabilities, roomId });
    const consumer = await recv.consume({ id: c.id, producerId: c.producerId, kind: c.kind, rtpParameters: c.rtpParameters });
    const el = document.createElement('audio');
    el.autoplay = true;
    el.srcObject = new MediaStream([consumer.track]);
    document.body.appendChild(el);
    await el.play().catch(() => {});
    status('receiving');
  };
  socket.on('new-producer', ({ producerId }) => void consume(producerId).catch((e) => status(`error ${e.message}`)));
  for (const p of joined.existingProducers ?? []) await consume(p.producerId);
  if (window.__baseline !== 'receiving') status('waiting');
}

socket.on('connect', () => void start().catch((e) => status(`error ${e.message}`)));
socket.on('connect_error', (e) => status(`error ${e.message}`));
