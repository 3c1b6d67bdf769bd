// What a page shows, read the same way in any engine: every visible text with its contrast
// against what is painted behind it, and the computed looks (colours, effective transform) of
// the elements under the given roots. The function below is evaluated in the page as text
// (`probeExpression`), so it must not use anything from this module's scope.
//
// Colours are read as the engine computes them and turned into sRGB numbers here: a newer engine
// reports oklch(), oklab() and color(srgb ...) where an older one reports rgb().

function viewProbe(roots) {
  const clamp01 = (v) => Math.min(1, Math.max(0, v));
  const linearToSrgb = (v) => 255 * clamp01(v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055);
  const srgbToLinear = (c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  };
  // A component: "50%" of `full`, "none" as 0, else the number.
  const part = (text, full = 1) => {
    if (text === undefined || text === 'none') return 0;
    return text.endsWith('%') ? (parseFloat(text) / 100) * full : parseFloat(text);
  };
  const angle = (text) => {
    if (text === undefined || text === 'none') return 0;
    const v = parseFloat(text);
    if (text.endsWith('turn')) return v * 360;
    if (text.endsWith('grad')) return v * 0.9;
    if (text.endsWith('rad')) return (v * 180) / Math.PI;
    return v;
  };
  const oklabToSrgb = (L, a, b) => {
    const l = Math.pow(L + 0.3963377774 * a + 0.2158037573 * b, 3);
    const m = Math.pow(L - 0.1055613458 * a - 0.0638541728 * b, 3);
    const s = Math.pow(L - 0.0894841775 * a - 1.291485548 * b, 3);
    return [
      linearToSrgb(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
      linearToSrgb(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
      linearToSrgb(-0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s),
    ];
  };
  let canvas;
  // Anything else (a named colour, lab(), display-p3): painted into one pixel.
  const painted = (text) => {
    canvas ??= Object.assign(document.createElement('canvas'), { width: 1, height: 1 });
    const g = canvas.getContext('2d', { willReadFrequently: true });
    g.clearRect(0, 0, 1, 1);
    g.fillStyle = text;
    g.fillRect(0, 0, 1, 1);
    const [r, gg, b, a] = g.getImageData(0, 0, 1, 1).data;
    return [r, gg, b, a / 255];
  };
  /** [r, g, b, a]: channels 0-255, alpha 0-1. */
  const rgba = (text) => {
    text = text.trim();
    if (text === 'transparent') return [0, 0, 0, 0];
    const fn = /^([a-z-]+)\((.*)\)$/i.exec(text);
    if (!fn) return painted(text);
    const name = fn[1].toLowerCase();
    const [main, alphaText] = fn[2].split('/');
    const args = main.split(/[\s,]+/).filter(Boolean);
    // rgba(r, g, b, a) carries its alpha as a fourth component.
    const alpha = alphaText !== undefined ? part(alphaText.trim()) : args.length === 4 || (name === 'color' && args.length === 5) ? part(args.pop()) : 1;
    if (name === 'rgb' || name === 'rgba') return [...args.slice(0, 3).map((v) => part(v, 255)), alpha];
    if (name === 'oklab') return [...oklabToSrgb(part(args[0]), part(args[1], 0.4), part(args[2], 0.4)), alpha];
    if (name === 'oklch') {
      const c = part(args[1], 0.4);
      const h = (angle(args[2]) * Math.PI) / 180;
      return [...oklabToSrgb(part(args[0]), c * Math.cos(h), c * Math.sin(h)), alpha];
    }
    if (name === 'color' && args[0] === 'srgb') return [...args.slice(1, 4).map((v) => 255 * clamp01(part(v))), alpha];
    if (name === 'color' && args[0] === 'srgb-linear') return [...args.slice(1, 4).map((v) => linearToSrgb(part(v))), alpha];
    return painted(text);
  };
  const round = (c) => [...c.slice(0, 3).map((v) => Math.round(v * 10) / 10), Math.round(c[3] * 1000) / 1000];
  // Straight-alpha "source over".
  const over = (top, below) => {
    const a = top[3] + below[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + below[i] * below[3] * (1 - top[3])) / a).concat(a);
  };
  const luminance = (c) => 0.2126 * srgbToLinear(c[0]) + 0.7152 * srgbToLinear(c[1]) + 0.0722 * srgbToLinear(c[2]);
  const contrast = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };

  // Every endless animation is held at its start while the probe reads, and every other one is
  // taken to its end, so that both engines are read at the same moment of the same state. Those
  // that moved go on afterwards: by themselves, or, paused, by the page's animation clock, which
  // leaves one at a zero rate alone.
  const held = [];
  for (const animation of document.getAnimations()) {
    try {
      if (animation.effect?.getComputedTiming().iterations === Infinity) {
        if (animation.playbackRate !== 0) held.push(animation);
        // Held by a zero rate, not pause(): after pause() and play() the program's engine no
        // longer ends the animation when its class goes, so it would flash on in later states.
        animation.playbackRate = 0;
        animation.currentTime = 0;
      } else animation.finish();
    } catch {
      // An animation whose element went away meanwhile.
    }
  }

  const style = (el) => getComputedStyle(el);
  const pageBase = (() => {
    for (const el of [document.documentElement, document.body]) {
      const c = rgba(style(el).backgroundColor);
      if (c[3] > 0) return over(c, [255, 255, 255, 1]);
    }
    return [255, 255, 255, 1];
  })();
  /** The colour `start` ends up as once painted inside `el` and all its ancestors. */
  const composite = (el, start) => {
    let layer = start;
    for (let e = el; e; e = e.parentElement) {
      const s = style(e);
      layer = over(layer, rgba(s.backgroundColor));
      const opacity = parseFloat(s.opacity);
      if (opacity < 1) layer = [...layer.slice(0, 3), layer[3] * opacity];
    }
    return over(layer, pageBase);
  };
  const effectiveOpacity = (el) => {
    let o = 1;
    for (let e = el; e; e = e.parentElement) o *= parseFloat(style(e).opacity);
    return o;
  };
  // A short readable name of an element for messages.
  const describe = (el) => {
    const bits = [el.tagName.toLowerCase()];
    for (const attr of el.attributes) {
      if (/^(data-(?!scope|part|state|orientation|ownedby)|aria-label$|role$|name$)/.test(attr.name)) bits.push(`[${attr.name}${attr.value ? `="${attr.value.slice(0, 30)}"` : ''}]`);
    }
    return bits.join('');
  };
  const nearestNamed = (el) => {
    for (let e = el; e && e !== document.body; e = e.parentElement) if (describe(e).includes('[')) return describe(e);
    return 'body';
  };
  // A path by element position, the same in both engines for the same document.
  const pathOf = (el, root = document.body) => {
    const steps = [];
    for (let e = el; e && e !== root; e = e.parentElement) steps.unshift(e.parentElement ? [...e.parentElement.children].indexOf(e) : 0);
    return steps.join('/');
  };
  const viewport = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const intersect = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
  /** The part of `box` that ancestors' clipping and the window leave showing, or undefined. */
  const shownPart = (el, box) => {
    let r = intersect(box, viewport);
    for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
      const s = style(e);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible' || s.clip === 'rect(0px, 0px, 0px, 0px)') r = intersect(r, e.getBoundingClientRect());
    }
    return r.right - r.left >= 2 && r.bottom - r.top >= 2 ? r : undefined;
  };
  // Not behind something else (a dialog's backdrop, another card): going down from the top at
  // its middle, the text's own element (or a relative) comes before anything that paints there.
  // Hit testing sees every element while the probe runs, also those that let the pointer through.
  const paints = (e) => {
    const s = style(e);
    return rgba(s.backgroundColor)[3] > 0 || s.backgroundImage !== 'none' || (s.backdropFilter ?? 'none') !== 'none';
  };
  const onTop = (el, r) => {
    for (const hit of document.elementsFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)) {
      if (hit === el || el.contains(hit) || hit.contains(el)) return true;
      if (effectiveOpacity(hit) >= 0.01 && paints(hit)) return false;
    }
    return true;
  };
  const hitAll = document.createElement('style');
  hitAll.textContent = '* { pointer-events: auto !important; }';
  document.head.append(hitAll);

  const texts = [];
  // Text of a control that is switched off need not be read (as contrast guidelines have it).
  const inactive = (el) => !!el.closest(':disabled, [aria-disabled="true"]');
  const readText = (el, text, fg, key) => {
    if (fg[3] === 0 || inactive(el) || style(el).visibility !== 'visible' || effectiveOpacity(el) < 0.01) return;
    texts.push({
      key,
      text: text.slice(0, 60),
      where: nearestNamed(el),
      ratio: Math.round(contrast(composite(el, fg), composite(el, [0, 0, 0, 0])) * 100) / 100,
    });
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const el = node.parentElement;
    if (!text || !el || el.closest('script, style, noscript, template')) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const box = [...range.getClientRects()].find((r) => r.width > 0.5 && r.height > 0.5);
    const r = box && shownPart(el, box);
    if (!r || !onTop(el, r)) continue;
    readText(el, text, rgba(style(el).color), `${pathOf(el)}#${[...el.childNodes].indexOf(node)}`);
  }
  for (const field of document.querySelectorAll('input:not([type=checkbox]):not([type=radio]):not([type=hidden]), textarea')) {
    const r = shownPart(field, field.getBoundingClientRect());
    if (!r || !onTop(field, r)) continue;
    if (field.value) readText(field, field.value, rgba(style(field).color), `${pathOf(field)}#value`);
    else if (field.placeholder) readText(field, field.placeholder, rgba(getComputedStyle(field, '::placeholder').color), `${pathOf(field)}#placeholder`);
  }

  hitAll.remove();

  /** The element's transform as painted: translate, rotate, scale, then transform. */
  const effectiveTransform = (el, s) => {
    const m = new DOMMatrix();
    const box = el.getBoundingClientRect();
    if (s.translate && s.translate !== 'none') {
      const [x, y = '0px', z = '0px'] = s.translate.split(/\s+/);
      m.translateSelf(part(x, el.offsetWidth || box.width), part(y, el.offsetHeight || box.height), parseFloat(z));
    }
    if (s.rotate && s.rotate !== 'none') {
      const bits = s.rotate.split(/\s+/);
      const deg = angle(bits.pop());
      const axis = bits.length === 3 ? bits.map(Number) : bits[0] === 'x' ? [1, 0, 0] : bits[0] === 'y' ? [0, 1, 0] : [0, 0, 1];
      m.rotateAxisAngleSelf(...axis, deg);
    }
    if (s.scale && s.scale !== 'none') {
      const [x, y = x, z = '1'] = s.scale.split(/\s+/);
      m.scaleSelf(part(x), part(y), part(z));
    }
    if (s.transform && s.transform !== 'none') m.multiplySelf(new DOMMatrix(s.transform));
    return [m.a, m.b, m.c, m.d, m.e, m.f].map((v) => Math.round(v * 1000) / 1000);
  };
  const colourList = (text) => (text === 'none' ? [] : (text.match(/(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\([^()]*\)|#[0-9a-f]{3,8}\b/gi) ?? []).map((c) => round(rgba(c))));
  const ownText = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');

  const elements = [];
  for (const selector of roots) {
    [...document.querySelectorAll(selector)].forEach((root, index) => {
      for (const el of [root, ...root.querySelectorAll('*')]) {
        const s = style(el);
        if (el.getClientRects().length === 0 || s.visibility !== 'visible') continue;
        const look = { key: `${selector} ${index}:${pathOf(el, root)}`, what: `${describe(el)}${ownText(el) ? ` "${el.textContent.trim().slice(0, 30)}"` : ''}` };
        if (ownText(el) || el instanceof SVGSVGElement) look.color = round(rgba(s.color));
        look.background = round(rgba(s.backgroundColor));
        for (const side of ['Top', 'Right', 'Bottom', 'Left']) {
          if (parseFloat(s[`border${side}Width`]) > 0 && s[`border${side}Style`] !== 'none') look[`border${side}`] = round(rgba(s[`border${side}Color`]));
        }
        const shadows = colourList(s.boxShadow);
        if (shadows.length) look.shadow = shadows;
        if (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) look.outline = round(rgba(s.outlineColor));
        look.opacity = parseFloat(s.opacity);
        look.transform = effectiveTransform(el, s);
        elements.push(look);
      }
    });
  }
  held.forEach((animation) => (animation.playbackRate = 1));
  return { texts, elements, size: [innerWidth, innerHeight] };
}

/** The probe as an expression for Runtime.evaluate or page.evaluate, reading under `roots`. */
export const probeExpression = (roots) => `(${viewProbe})(${JSON.stringify(roots)})`;

/** The same colour within 2/255 a channel and 0.01 alpha (colours both transparent are the same). */
export function sameColour(a, b) {
  if (a[3] < 0.01 && b[3] < 0.01) return true;
  return Math.abs(a[3] - b[3]) <= 0.01 && [0, 1, 2].every((i) => Math.abs(a[i] - b[i]) <= 2);
}

/** The same transform within 0.02 for the linear part and 1 px for the offset. */
export function sameTransform(a, b) {
  return a.every((v, i) => Math.abs(v - b[i]) <= (i < 4 ? 0.02 : 1));
}
