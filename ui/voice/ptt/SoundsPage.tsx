// Settings page "Sonidos": the push-to-talk click, the room beep, the whisper ding and the QSL.
import { Switch } from '../../core/settings/controls';
import { useSettingsStore, type Settings } from '../../core/stores/settingsStore';
import { playSound, SOUNDS } from '../playback/cue-player';

type BoolKey = { [K in keyof Settings]: Settings[K] extends boolean ? K : never }[keyof Settings];
type NumKey = { [K in keyof Settings]: Settings[K] extends number ? K : never }[keyof Settings];

export interface SoundCard {
  id: string;
  title: string;
  switchLabel: string;
  switchHint: string;
  sliderLabel: string;
  sliderHint?: string;
  enabled: BoolKey;
  volume: NumKey;
  /** The slider shows even while the switch is off (it sets how this user hears others' cues). */
  sliderAlways: boolean;
  sound: string;
}

export const SOUND_CARDS: SoundCard[] = [
  {
    id: 'ptt',
    title: 'Sonido al apretar PTT (solo para ti)',
    switchLabel: 'Click local en PTT',
    switchHint: 'Reproduce un click local cada vez que apretás tu push-to-talk. No lo oye nadie más.',
    sliderLabel: 'Volumen',
    enabled: 'pttSoundEnabled',
    volume: 'pttSoundVolume',
    sliderAlways: false,
    sound: SOUNDS.ptt,
  },
  {
    id: 'beep',
    title: 'Avisar a la sala al apretar PTT',
    switchLabel: 'Bip de aviso a la sala',
    switchHint:
      'Tus compañeros de sala oirán un bip cuando aprietes el PTT. Útil para avisar de que vas a hablar, pero puede resultar pesado en conversaciones activas.',
    sliderLabel: 'Volumen del bip que oís vos',
    sliderHint: 'Controla a qué volumen oís el bip cuando un compañero aprieta su PTT. No afecta al que ellos oyen.',
    enabled: 'pttRoomBeepEnabled',
    volume: 'pttRoomBeepVolume',
    sliderAlways: true,
    sound: SOUNDS.piribi,
  },
  {
    id: 'ding',
    title: 'Sonido al recibir un whisper',
    switchLabel: 'Ding de whisper entrante',
    switchHint: 'Reproduce un "ding" cuando un compañero te whispea desde otra sala. Solo lo oyes tú.',
    sliderLabel: 'Volumen',
    enabled: 'whisperSoundEnabled',
    volume: 'whisperSoundVolume',
    sliderAlways: false,
    sound: SOUNDS.ding,
  },
  {
    id: 'qsl',
    title: 'QSL — confirmación al soltar PTT',
    switchLabel: 'Enviar QSL a la sala',
    switchHint: 'Al soltar el PTT, manda un sonido corto a la sala como confirmación (estilo radio: "enterado").',
    sliderLabel: 'Volumen del QSL que oyes tú',
    sliderHint: 'Controla a qué volumen oyes el QSL cuando un compañero suelta su PTT. No afecta al que ellos oyen.',
    enabled: 'pttQslEnabled',
    volume: 'pttQslVolume',
    sliderAlways: true,
    sound: SOUNDS.qsl,
  },
];

const setterOf = (key: string) => `set${key[0].toUpperCase()}${key.slice(1)}`;

function SoundCardView({ card }: { card: SoundCard }) {
  const settings = useSettingsStore();
  const on = settings[card.enabled];
  const volume = settings[card.volume];
  const set = settings as unknown as Record<string, (v: unknown) => void>;
  const percent = Math.round(volume * 100);
  return (
    <div className="card" data-sound-card={card.id}>
      <h3>{card.title}</h3>
      {on && <div data-sound-status style={{ color: '#22c55e' }}>Activo</div>}
      <Switch label={card.switchLabel} text={card.switchHint} checked={on} onChange={(v) => set[setterOf(card.enabled)](v)} />
      {(on || card.sliderAlways) && (
        <>
          <label className="row">
            {card.sliderLabel}
            <input
              data-sound-volume
              type="range"
              min={0}
              max={100}
              step={1}
              value={percent}
              onChange={(e) => set[setterOf(card.volume)](Number(e.target.value) / 100)}
            />
            <span>{`${percent}%`}</span>
          </label>
          {card.sliderHint && <p className="muted">{card.sliderHint}</p>}
        </>
      )}
      <div>
        <button data-sound-test onClick={() => void playSound(card.sound, volume)}>
          Probar
        </button>
      </div>
    </div>
  );
}

export function SoundsPage() {
  return (
    <div data-sounds-page style={{ display: 'contents' }}>
      {SOUND_CARDS.map((card) => (
        <SoundCardView key={card.id} card={card} />
      ))}
    </div>
  );
}
