// Readings of view-probe.mjs from two engines set side by side: texts that the program shows
// under 3:1 where the reference engine does not, looks that differ, and the contrast figures.
import { sameColour, sameTransform } from './view-probe.mjs';

const colourText = (c) => (c ? `rgba(${c.map((v) => Math.round(v * 100) / 100).join(', ')})` : 'none');
const lookText = (name, v) => {
  if (v === undefined) return 'none';
  if (name === 'shadow') return v.map(colourText).join(' ');
  if (name === 'transform') return `matrix(${v.join(', ')})`;
  if (name === 'opacity') return String(v);
  return colourText(v);
};
const sameLook = (name, a, b) => {
  if (a === undefined || b === undefined) return a === b;
  if (name === 'shadow') return a.length === b.length && a.every((c, i) => sameColour(c, b[i]));
  if (name === 'transform') return sameTransform(a, b);
  if (name === 'opacity') return Math.abs(a - b) <= 0.01;
  return sameColour(a, b);
};
const lookNames = ['color', 'background', 'borderTop', 'borderRight', 'borderBottom', 'borderLeft', 'shadow', 'outline', 'opacity', 'transform'];

/**
 * The faults of `program` against `reference` ({ texts, elements } of one state), as lines naming
 * the text or element and both figures.
 */
export function differences(program, reference, referenceName) {
  const faults = [];
  const referenceTexts = new Map(reference.texts.map((t) => [t.key, t]));
  for (const t of program.texts) {
    if (t.ratio >= 3) continue;
    const other = referenceTexts.get(t.key);
    if (!other) faults.push(`text "${t.text}" in ${t.where}: ${t.ratio}:1 in the program, not shown in ${referenceName}`);
    else if (other.ratio >= 3) faults.push(`text "${t.text}" in ${t.where}: ${t.ratio}:1 in the program, ${other.ratio}:1 in ${referenceName}`);
  }
  const programLooks = new Map(program.elements.map((e) => [e.key, e]));
  for (const ref of reference.elements) {
    const own = programLooks.get(ref.key);
    if (!own) {
      faults.push(`element ${ref.what} (${ref.key}): shown in ${referenceName}, not in the program`);
      continue;
    }
    for (const name of lookNames) {
      if (!sameLook(name, own[name], ref[name])) {
        faults.push(`element ${ref.what} (${ref.key}) ${name}: ${lookText(name, own[name])} in the program, ${lookText(name, ref[name])} in ${referenceName}`);
      }
    }
  }
  return faults;
}

/** Readings and distinct texts under 2:1 and under 3:1 over a list of states' readings. */
export function contrastFigures(readings) {
  const texts = readings.flatMap((r) => r.texts);
  const under = (limit) => {
    const low = texts.filter((t) => t.ratio < limit);
    return { readings: low.length, distinct: new Set(low.map((t) => t.text)).size };
  };
  return { texts: texts.length, under2: under(2), under3: under(3) };
}
