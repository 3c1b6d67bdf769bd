// Gives a window of our own (picture-in-picture or popup) the main document's styles.
export function copyStylesheets(target: Window): void {
  for (const sheet of Array.from(document.styleSheets)) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      // A sheet of another origin cannot be read; the window opens without it.
      continue;
    }
    const copy = new (target as Window & typeof globalThis).CSSStyleSheet();
    for (const rule of Array.from(rules)) {
      try {
        copy.insertRule(rule.cssText, copy.cssRules.length);
      } catch (err) {
        console.warn('[txlog] A style rule could not be copied:', err);
      }
    }
    target.document.adoptedStyleSheets = [...target.document.adoptedStyleSheets, copy];
  }
  for (const link of Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]'))) {
    target.document.head.append(link.cloneNode(true));
  }
}
