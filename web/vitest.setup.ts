import 'fake-indexeddb/auto';

// What Mantine's components reach for and jsdom lacks: the colour scheme
// through matchMedia, and sizes and visibility through the observers.
window.matchMedia ??= ((query: string) => ({
  matches: false,
  media: query,
  onchange: null,
  addEventListener: () => {},
  removeEventListener: () => {},
  addListener: () => {},
  removeListener: () => {},
  dispatchEvent: () => false,
})) as typeof window.matchMedia;

class Unobserved {
  observe() {}
  unobserve() {}
  disconnect() {}
  takeRecords() {
    return [];
  }
}
window.ResizeObserver ??= Unobserved as unknown as typeof ResizeObserver;
window.IntersectionObserver ??= Unobserved as unknown as typeof IntersectionObserver;
