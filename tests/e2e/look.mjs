// What jsdom cannot see, checked in the real window: every stylesheet applied, the layout as computed
// by the engine, the theme on the page; and a screenshot of each screen for a person to look at.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const outputDir = process.env.ORVELLE_TEST_OUTPUT ?? join(process.cwd(), "test-output");

/** Facts about the current screen, measured in the page. */
export function measure(driver) {
  return driver.executeScript(`
    const box = (el) => el && el.getBoundingClientRect().toJSON();
    const sheets = [...document.styleSheets];
    const icons = [...document.querySelectorAll("svg.lucide")].map(box);
    return {
      path: location.pathname,
      sheets: sheets.length,
      emptySheets: sheets.filter((s) => { try { return s.cssRules.length === 0; } catch { return true; } }).map((s) => s.href),
      dark: document.documentElement.classList.contains("dark"),
      background: getComputedStyle(document.body).backgroundColor,
      font: getComputedStyle(document.body).fontFamily,
      sidebar: box(document.querySelector("[data-testid=sidebar]")),
      folded: document.querySelector("[data-testid=sidebar]")?.dataset.folded ?? null,
      main: box(document.querySelector("main")),
      icons: icons.length,
      emptyIcons: icons.filter((b) => b.width === 0 || b.height === 0).length,
      width: innerWidth,
      height: innerHeight,
    };
  `);
}

/**
 * Asserts that styles and layout are in effect and saves a screenshot named after the screen.
 * `layout`: "wide" (sidebar 350 px beside the page), "narrow" (its 64 px column) or "none" (no sidebar).
 */
export async function lookCheck(driver, name, { layout }) {
  const m = await measure(driver);
  const where = `${name} (${m.path}, ${m.dark ? "dark" : "light"})`;
  assert.ok(m.sheets > 0, `${where}: no stylesheet`);
  assert.deepEqual(m.emptySheets, [], `${where}: stylesheets with no rules`);
  assert.notEqual(m.font, "", `${where}: no font`);
  assert.equal(m.emptyIcons, 0, `${where}: icons drawn at no size`);
  if (layout === "none") {
    assert.equal(m.sidebar, null, `${where}: a sidebar where none belongs`);
  } else {
    assert.ok(m.sidebar && m.main, `${where}: no sidebar or page`);
    assert.equal(m.sidebar.width, layout === "wide" ? 350 : 64, `${where}: sidebar width`);
    assert.equal(m.folded, layout === "wide" ? "false" : "true", `${where}: fold mark`);
    assert.equal(m.sidebar.top, m.main.top, `${where}: the sidebar is not beside the page`);
    assert.ok(m.main.left >= m.sidebar.right - 0.5, `${where}: the page overlaps the sidebar`);
    assert.equal(m.sidebar.height, m.height, `${where}: the sidebar does not span the window`);
    assert.ok(m.icons >= 5, `${where}: the sidebar's icons are missing`);
  }
  mkdirSync(outputDir, { recursive: true });
  const file = join(outputDir, `${name}-${m.dark ? "dark" : "light"}.png`);
  // A view that paints only what changed (no GPU) answers a screenshot at its next paint: one is
  // scheduled, invisible, so a still page is pictured too.
  await driver.executeScript(`setTimeout(() => {
    const dot = document.createElement("div");
    dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none";
    document.body.append(dot);
    requestAnimationFrame(() => requestAnimationFrame(() => dot.remove()));
  }, 30)`);
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  return m;
}
