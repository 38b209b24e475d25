// Each member's bars keep one colour everywhere: a hue from the name, the same on every computer.
export function nameHue(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return Math.abs(h) % 360;
}

export function barColours(name: string): { border: string; fill: string } {
  const h = nameHue(name);
  return { border: `hsl(${h}, 70%, 60%)`, fill: `hsla(${h}, 65%, 45%, 0.55)` };
}
