export function Choice({ selected, title, text, onSelect }: { selected: boolean; title: string; text: string; onSelect(): void }) {
  return (
    <label className={`choice${selected ? ' sel' : ''}`}>
      <input type="radio" checked={selected} onChange={onSelect} />
      <span>
        <b>{title}</b>
        <br />
        <span className="muted">{text}</span>
      </span>
    </label>
  );
}

export function Switch({ label, text, checked, onChange }: { label: string; text?: string; checked: boolean; onChange(v: boolean): void }) {
  return (
    <label className="row" style={{ alignItems: 'flex-start' }}>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {label}
        {text && (
          <>
            <br />
            <span className="muted">{text}</span>
          </>
        )}
      </span>
    </label>
  );
}
