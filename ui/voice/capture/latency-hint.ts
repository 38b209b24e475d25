// The voice contexts ask for the smallest buffer the engine and device allow: the engine raises it
// to what the device can do. In Chromium with its own audio output this took the mixer's output
// latency from 30 ms ('interactive') to 9 ms.
export const VOICE_LATENCY_HINT = 0;
