// Mantine's styles that no one component owns: the reset, the theme's CSS
// variables and the global rules. Components bring their own sheets with
// them (see vite.config.ts), into whichever chunk uses them.
import '@mantine/core/styles/baseline.layer.css';
import '@mantine/core/styles/default-css-variables.layer.css';
import '@mantine/core/styles/global.layer.css';
import '@mantine/notifications/styles.layer.css';
