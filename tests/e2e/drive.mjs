// Small ways of driving the real application that every journey file shares.
import { By } from "selenium-webdriver";

// For scripts outside tests/e2e (the benchmarks), which cannot resolve its packages themselves.
export { By, Key } from "selenium-webdriver";

const settleMs = 300;

/** Helpers bound to one launched app (`launchApp`'s answer). */
export function driving(app) {
  const driver = app.driver;
  const path = () => driver.executeScript("return location.pathname");
  const present = async (testId) => (await driver.findElements(By.css(`[data-testid="${testId}"]`))).length > 0;
  const until = (check, what, timeoutMs = 10000) => app.waitFor(check, timeoutMs, what);
  const press = async (modifiers, key) => {
    let actions = driver.actions();
    for (const m of modifiers) actions = actions.keyDown(m);
    actions = actions.sendKeys(key);
    for (const m of [...modifiers].reverse()) actions = actions.keyUp(m);
    await actions.perform();
  };
  // The text of an element as the page holds it (WebKit's driver answers "" for clipped text).
  const textOf = (testId) =>
    driver.executeScript(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? ""`);
  const settle = () => new Promise((r) => setTimeout(r, settleMs));
  // A click that waits while something passing over the element (a menu closing, a dialog fading) takes it.
  const clickFree = async (locator, timeoutMs = 10000) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await driver.findElement(locator).click();
      } catch (error) {
        if (error.name !== "ElementClickInterceptedError" || Date.now() > end) throw error;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
  };
  // In-app navigation, as a link would do it, so the run keeps its state.
  const go = (to) =>
    driver.executeScript(`history.pushState({}, '', ${JSON.stringify(to)}); dispatchEvent(new PopStateEvent('popstate'))`);
  const show = async (to, testId) => {
    await go(to);
    await until(() => present(testId), testId);
    await settle();
  };
  const setTheme = async (theme) => {
    await go("/tables");
    await driver.executeScript(`localStorage.setItem("theme", ${JSON.stringify(theme)}); location.reload()`);
    await until(() => present("tables-home"), "the tables home after reload");
  };
  return { driver, path, present, until, press, textOf, settle, clickFree, go, show, setTheme };
}
