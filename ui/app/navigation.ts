// Navigation for code outside the route tree (start-up tasks): the router's own navigate once the routes
// have mounted, until then the history API that the router listens to.
let navigator: ((to: string) => void) | null = null;

export function setNavigator(navigate: ((to: string) => void) | null): void {
  navigator = navigate;
}

export function navigateTo(to: string): void {
  if (navigator) return navigator(to);
  window.history.pushState({}, "", to);
  window.dispatchEvent(new PopStateEvent("popstate"));
}

export function currentPath(): string {
  return typeof location === "undefined" ? "/" : location.pathname;
}
