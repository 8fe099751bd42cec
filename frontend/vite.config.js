import { defineConfig } from 'vite';

// Of the animation library the page uses its two fades alone; the rest (72 KB of the style
// sheet) would be parsed before the page is first drawn. Kept: every rule and keyframes whose
// classes are all among these, with the library's own text (the reduced-motion rule included).
const usedAnimationClasses = new Set(['animate__animated', 'animate__fadeIn', 'animate__fadeOut']);
const usedKeyframes = new Set(['fadeIn', 'fadeOut']);

function animationLibrarySubset() {
  const fromLibrary = (node) => /[\\/]animate\.css[\\/]animate\.css$/.test(node.source?.input?.file ?? '');
  const usesOnlyKept = (selector) =>
    [...selector.matchAll(/\.([\w-]+)/g)].every(([, name]) => usedAnimationClasses.has(name));
  return {
    postcssPlugin: 'animation-library-subset',
    OnceExit(root) {
      root.walk((node) => {
        if (!fromLibrary(node)) return;
        const isKeyframes = node.type === 'atrule' && /keyframes$/.test(node.name);
        if (isKeyframes && !usedKeyframes.has(node.params)) node.remove();
        const inKeyframes = node.parent?.type === 'atrule' && /keyframes$/.test(node.parent.name);
        if (node.type === 'rule' && !inKeyframes && !node.selectors.every(usesOnlyKept)) node.remove();
      });
      // A media block whose rules have all gone.
      root.walkAtRules('media', (rule) => {
        if (fromLibrary(rule) && !rule.nodes?.length) rule.remove();
      });
    },
  };
}
animationLibrarySubset.postcss = true;

// The page is served from the program's asset table: every file keeps its own name and hash,
// nothing is inlined, and the script stays one chunk.
export default defineConfig({
  base: '/',
  css: {
    postcss: { plugins: [animationLibrarySubset()] },
  },
  build: {
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2000,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        assetFileNames: (asset) =>
          (asset.names ?? []).some((name) => name.endsWith('.css'))
            ? 'assets/index-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.js'],
  },
});
