import { useSettingsStore } from '../stores/settingsStore';
import { Switch } from './controls';

export function CanvasSection() {
  const s = useSettingsStore();
  return (
    <div className="card">
      <h3>Snap to grid</h3>
      <Switch label="Alinear a cuadrícula" text="Los módulos se alinean a una cuadrícula al moverlos o redimensionarlos." checked={s.snapToGrid} onChange={s.setSnapToGrid} />
      <label className="row">
        Tamaño de celda
        <input type="range" min={10} max={80} step={10} value={s.gridSize} onChange={(e) => s.setGridSize(Number(e.target.value))} />
        <span>{s.gridSize} px</span>
      </label>
    </div>
  );
}
