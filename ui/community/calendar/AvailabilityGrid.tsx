// The week as seven rows of 48 half hours: everyone's usual availability as bars, who is free at a
// slot on hover, and the own line painted by click-drag while editing.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Member } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';
import { Avatar } from '../../core/ui/avatar';
import { useAvailabilityStore, type WeekMap } from './availabilityStore';
import { barColours } from './hue';
import { DAY_NAMES } from './month';
import type { Block } from './records';
import { HOUR_LABELS, SLOTS_PER_DAY, SLOT_MIN, blocksToSlots, nextOccurrence, slotRange, slotsToBlocks } from './slots';
import type { LoadState } from './use-calendar-join';
import { usePaintStroke } from './use-paint-stroke';

export const SLOT_PX = 14;
const TIMELINE_PX = SLOT_PX * SLOTS_PER_DAY;
const CARD_PX = 220;
const EMPTY_WEEK: WeekMap = {};
const NO_BLOCKS: Block[] = [];
const SLOT_INDEXES = Array.from({ length: SLOTS_PER_DAY }, (_, i) => i);

export interface AvailabilityGridProps {
  channelId: string;
  userId: string | null;
  members: Member[] | undefined;
  state: LoadState;
  now: number;
  onCreateAt(at: Date): void;
  reloadMembers(): void;
}

const slotClass = (slot: number) => `calendar-slot${slot % 12 === 0 ? ' six' : slot % 2 === 0 ? ' hour' : ''}`;

export function AvailabilityGrid({ channelId, userId, members, state, now, onCreateAt, reloadMembers }: AvailabilityGridProps) {
  const week = useAvailabilityStore((s) => s.byChannel[channelId] ?? EMPTY_WEEK);
  const ownName = useAuthStore((s) => s.user?.username ?? null);
  const [editing, setEditing] = useState(false);
  const [hover, setHover] = useState<{ day: number; slot: number } | null>(null);
  const paint = usePaintStroke((day, slots) => useAvailabilityStore.getState().saveDay(channelId, day, slotsToBlocks(slots)));
  const byId = useMemo(() => new Map((members ?? []).map((m) => [m.id, m])), [members]);

  // Someone who joined after the member list was loaded paints too: load the list again once.
  const unknown = Object.values(week).some((day) => Object.keys(day).some((id) => !byId.has(id)));
  const askedAgain = useRef(false);
  useEffect(() => {
    if (!unknown || !state.loaded || askedAgain.current) return;
    askedAgain.current = true;
    reloadMembers();
  }, [unknown, state.loaded, reloadMembers]);

  if (!state.loaded) {
    if (state.error) return <div className="err calendar-pad" role="alert">{state.error}</div>;
    return <div className="muted calendar-pad">Cargando disponibilidad…</div>;
  }

  const nameOf = (id: string) => byId.get(id)?.username ?? (id === userId ? ownName : null) ?? '?';
  const create = (day: number, slot: number) => onCreateAt(nextOccurrence(day, slot * SLOT_MIN, new Date(now)));

  return (
    <div className="calendar-grid" onMouseLeave={() => setHover(null)}>
      <div className="calendar-grid-bar">
        {editing ? (
          <span className="calendar-hint">
            Editando <b className="calendar-hint-own">tu disponibilidad</b> · Click-drag para pintar slots
          </span>
        ) : (
          <span className="calendar-hint muted">Hovea sobre un hueco para ver quién está disponible · Click crea un evento ahí</span>
        )}
        {userId && (
          <button
            className={editing ? 'primary' : ''}
            onClick={() => {
              setHover(null);
              setEditing((e) => !e);
            }}
          >
            {editing ? 'Listo' : 'Editar mi disponibilidad'}
          </button>
        )}
      </div>
      <div className="calendar-week" style={{ width: TIMELINE_PX + 48 }}>
        <div className="calendar-hours" style={{ width: TIMELINE_PX }}>
          {HOUR_LABELS.map((h) => (
            <span key={h} style={{ width: SLOT_PX * 2 }}>
              {h}
            </span>
          ))}
        </div>
        {DAY_NAMES.map((name, day) => {
          const users = week[day] ?? {};
          const own = userId ? users[userId] ?? NO_BLOCKS : NO_BLOCKS;
          const others = Object.keys(users)
            .filter((id) => id !== userId)
            .sort((a, b) => nameOf(a).localeCompare(nameOf(b)) || (a < b ? -1 : 1));
          const ownSlots = paint.stroke?.day === day ? paint.stroke.slots : blocksToSlots(own);
          const ownShown = !!userId && (editing || own.length > 0);
          return (
            <div key={day} className="calendar-day" data-calendar-day-row={day}>
              <div className="calendar-day-name">{name}</div>
              <div className="calendar-timeline" style={{ width: TIMELINE_PX }}>
                <div className="calendar-slots">
                  {SLOT_INDEXES.map((slot) => (
                    <div
                      key={slot}
                      className={slotClass(slot) + (hover?.day === day && hover.slot === slot ? ' hovered' : '')}
                      data-calendar-slot={slot}
                      onMouseEnter={() => !editing && setHover({ day, slot })}
                      onClick={() => !editing && create(day, slot)}
                    />
                  ))}
                </div>
                <div className="calendar-lines">
                  {ownShown && userId && (
                    <OwnLine
                      day={day}
                      name={nameOf(userId)}
                      url={byId.get(userId)?.avatarUrl ?? null}
                      slots={ownSlots}
                      editing={editing}
                      onBegin={(slot) => paint.begin(day, slot, blocksToSlots(own))}
                      onOver={(slot) => paint.over(day, slot)}
                    />
                  )}
                  {others.map((id) => (
                    <div key={id} className="calendar-line" data-calendar-line={id}>
                      {users[id].map((b) => (
                        <Bar key={b.startMin} block={b} name={nameOf(id)} url={byId.get(id)?.avatarUrl ?? null} own={false} />
                      ))}
                    </div>
                  ))}
                </div>
                {!editing && hover?.day === day && (
                  <HoverCard
                    day={day}
                    slot={hover.slot}
                    people={useAvailabilityStore.getState().whoIsAvailable(channelId, day, hover.slot * SLOT_MIN).map((id) => byId.get(id) ?? { id, username: '?', avatarUrl: null })}
                    onCreate={() => create(day, hover.slot)}
                  />
                )}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function Bar({ block, name, url, own }: { block: Block; name: string; url: string | null; own: boolean }) {
  const { border, fill } = barColours(name);
  return (
    <div
      className={own ? 'calendar-bar own' : 'calendar-bar'}
      data-calendar-bar={`${block.startMin}-${block.endMin}`}
      title={name}
      style={{ left: (block.startMin / SLOT_MIN) * SLOT_PX, width: ((block.endMin - block.startMin) / SLOT_MIN) * SLOT_PX, borderColor: border, background: fill }}
    >
      <Avatar name={name} url={url} size={12} />
      <span className="calendar-bar-name">{name}</span>
    </div>
  );
}

interface OwnLineProps {
  day: number;
  name: string;
  url: string | null;
  slots: boolean[];
  editing: boolean;
  onBegin(slot: number): void;
  onOver(slot: number): void;
}

/** The own bars first; while editing, one paintable cell per slot over them. */
function OwnLine({ day, name, url, slots, editing, onBegin, onOver }: OwnLineProps) {
  const blocks = slotsToBlocks(slots);
  return (
    <div className={editing ? 'calendar-line own editing' : 'calendar-line own'} data-calendar-line="own" data-calendar-own-day={day}>
      {blocks.map((b) => (
        <Bar key={b.startMin} block={b} name={name} url={url} own />
      ))}
      {editing && (
        <div className="calendar-paint">
          {SLOT_INDEXES.map((slot) => (
            <div
              key={slot}
              className={slots[slot] ? 'calendar-paint-slot set' : 'calendar-paint-slot'}
              data-calendar-paint={slot}
              onPointerDown={(e) => {
                if (e.button !== 0) return;
                e.preventDefault();
                // A touch holds the pointer on the first cell; let the cells under it hear it move.
                const el = e.currentTarget;
                if (el.hasPointerCapture?.(e.pointerId)) el.releasePointerCapture(e.pointerId);
                onBegin(slot);
              }}
              onPointerEnter={() => onOver(slot)}
            />
          ))}
        </div>
      )}
    </div>
  );
}

interface HoverCardProps {
  day: number;
  slot: number;
  people: Pick<Member, 'id' | 'username' | 'avatarUrl'>[];
  onCreate(): void;
}

function HoverCard({ day, slot, people, onCreate }: HoverCardProps) {
  return (
    <div className="calendar-hover" style={{ left: Math.min(slot * SLOT_PX, TIMELINE_PX - CARD_PX) }}>
      <div className="calendar-hover-when">
        {DAY_NAMES[day]} · {slotRange(slot)}
      </div>
      <div className="muted">
        {people.length} {people.length === 1 ? 'disponible' : 'disponibles'}
      </div>
      {people.map((p) => (
        <div key={p.id} className="calendar-hover-person">
          <Avatar name={p.username} url={p.avatarUrl} size={16} />
          {p.username}
        </div>
      ))}
      <button className="primary" onClick={onCreate}>
        + Crear evento aquí
      </button>
    </div>
  );
}
