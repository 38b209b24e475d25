// The ship models the boards know, and where their pictures are. Pictures exist only for the views
// a model lists, so nothing is ever requested for an id or a view outside this table.
export type ShipView = 'top' | 'side';

export interface ShipModel {
  id: string;
  name: string;
  manufacturer: string;
  views: readonly ShipView[];
  /** Card width in pixels on the fleet board. */
  boardWidth: number;
}

const model = (id: string, name: string, manufacturer: string, side: boolean, boardWidth: number): ShipModel => ({
  id,
  name,
  manufacturer,
  views: side ? ['top', 'side'] : ['top'],
  boardWidth,
});

export const SHIP_MODELS: readonly ShipModel[] = [
  model('polaris', 'Polaris', 'RSI', true, 480),
  model('perseus', 'Perseus', 'RSI', true, 320),
  model('apollo-medivac', 'Apollo Medivac', 'RSI', false, 320),
  model('idris-m', 'Idris-M', 'Aegis', true, 480),
  model('idris-p', 'Idris-P', 'Aegis', true, 480),
  model('javelin', 'Javelin', 'Aegis', true, 480),
  model('hammerhead', 'Hammerhead', 'Aegis', true, 320),
  model('reclaimer', 'Reclaimer', 'Aegis', true, 480),
  model('paladin', 'Paladin', 'Anvil', true, 180),
  model('valkyrie', 'Valkyrie', 'Anvil', false, 180),
  model('corsair', 'Corsair', 'Drake', true, 320),
  model('ironclad-assault', 'Ironclad Assault', 'Drake', true, 320),
  model('kraken', 'Kraken', 'Drake', true, 480),
  model('starlancer-tac', 'Starlancer TAC', 'MISC', true, 320),
];

export const DEFAULT_MODEL_ID = 'polaris';
/** Width of a card whose model id is not in the catalogue (drawn without picture). */
export const UNKNOWN_MODEL_WIDTH = 200;

// A Map, not an object: ids such as "constructor" or "__proto__" must not find anything.
const BY_ID = new Map(SHIP_MODELS.map((m) => [m.id, m]));

export function shipModel(id: string | null | undefined): ShipModel | undefined {
  return typeof id === 'string' ? BY_ID.get(id) : undefined;
}

/** The first view the model has; "top" when it has none or is unknown. */
export function defaultView(id: string | null | undefined): ShipView {
  return shipModel(id)?.views[0] ?? 'top';
}

export function boardWidth(id: string | null | undefined): number {
  return shipModel(id)?.boardWidth ?? UNKNOWN_MODEL_WIDTH;
}

/** The view actually drawn: the wanted one when the model has it, else its first one. */
export function shownView(id: string | null | undefined, wanted: string | null | undefined): ShipView {
  const m = shipModel(id);
  if (!m) return wanted === 'side' ? 'side' : 'top';
  return m.views.includes(wanted as ShipView) ? (wanted as ShipView) : m.views[0];
}

/** The picture's address for a catalogue model in a view it has; null for anything else. */
export function shipPicturePath(id: string | null | undefined, view: string | null | undefined): string | null {
  const m = shipModel(id);
  if (!m || !m.views.includes(view as ShipView)) return null;
  return `/ships/${m.id}-${view}.png`;
}

/** What a selector shows for a model. */
export const modelLabel = (m: ShipModel) => `${m.manufacturer} · ${m.name}`;
